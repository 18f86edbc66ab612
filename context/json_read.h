// Typed reading of the compiled-in config documents, with the texts their
// load errors have always had: "missing field `k`", "`k` is not a string",
// "`k` is not a list". The documents are parsed by strict_json.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/strict_json.h"

namespace zelvo::context::detail {

using strict_json::Value;

// Parses a whole document; a leading byte-order mark is skipped, as the
// earlier reader of these files did.
Result<Value> parse_document(std::string_view text);

// The member named `key`, the last one where it repeats (a later key
// replaces an earlier one); nullptr when absent or `obj` is not an object.
Value const* find(Value const& obj, std::string_view key);
// The same, nullptr for a null value too.
Value const* find_non_null(Value const& obj, std::string_view key);

Result<Value const*> member(Value const& obj, std::string_view key);
Result<std::string> text(Value const& v, std::string_view what);
Result<std::vector<std::string>> text_list(Value const& v, std::string_view what);
// A member that must be there, read as above.
Result<std::string> text_member(Value const& obj, std::string_view key);
Result<std::vector<std::string>> list_member(Value const& obj, std::string_view key);

}  // namespace zelvo::context::detail
