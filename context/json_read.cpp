#include "context/json_read.h"

namespace zelvo::context::detail {

Result<Value> parse_document(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return strict_json::parse(text);
}

Value const* find(Value const& obj, std::string_view key) {
    auto const members = obj.members();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->key == key)
            return &it->value;
    return nullptr;
}

Value const* find_non_null(Value const& obj, std::string_view key) {
    auto const* v = find(obj, key);
    return v && !v->is_null() ? v : nullptr;
}

Result<Value const*> member(Value const& obj, std::string_view key) {
    if (auto const* v = find(obj, key))
        return v;
    return fail("config", "missing field `" + std::string(key) + "`");
}

Result<std::string> text(Value const& v, std::string_view what) {
    if (v.kind() != Value::Kind::String)
        return fail("config", "`" + std::string(what) + "` is not a string");
    return std::string(v.text());
}

Result<std::vector<std::string>> text_list(Value const& v, std::string_view what) {
    if (v.kind() != Value::Kind::Array)
        return fail("config", "`" + std::string(what) + "` is not a list");
    std::vector<std::string> out;
    out.reserve(v.items().size());
    for (auto const& item : v.items()) {
        ZELVO_TRY(one, text(item, what));
        out.push_back(std::move(one));
    }
    return out;
}

Result<std::string> text_member(Value const& obj, std::string_view key) {
    ZELVO_TRY(v, member(obj, key));
    return text(*v, key);
}

Result<std::vector<std::string>> list_member(Value const& obj, std::string_view key) {
    ZELVO_TRY(v, member(obj, key));
    return text_list(*v, key);
}

}  // namespace zelvo::context::detail
