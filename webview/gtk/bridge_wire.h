// What the shell and its web-process extension agree on. Plain constants: the
// extension is built on its own, without the shell's libraries.
#pragma once

namespace zelvo::webview::gtk {

// The extension's folder, under the "lib" folder next to the programs' "bin".
inline constexpr char kExtensionFolder[] = "zelvo-web-extensions";
inline constexpr char kExtensionFile[] = "libzelvo-bridge-extension.so";

// Each document's main world gets this function: send(detail, on_reply). The
// extension adds the document's origin and address and sends
//   origin "\n" address "\n" detail
// as a kCallMessage user message with one string; the reply, a kReplyMessage
// with one string, goes to on_reply(text). on_reply() without a text: no answer
// will come. It throws when called from a document that is no longer shown.
inline constexpr char kNativeSend[] = "__zelvoBridgeSend";
inline constexpr char kCallMessage[] = "zelvo-bridge-call";
inline constexpr char kReplyMessage[] = "zelvo-bridge-reply";

}  // namespace zelvo::webview::gtk
