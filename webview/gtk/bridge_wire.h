// What the shell and its web-process extension agree on. Plain constants: the
// extension is built on its own, without the shell's libraries.
#pragma once

namespace zelvo::webview::gtk {

// The extension's folder, under the "lib" folder next to the programs' "bin".
inline constexpr char kExtensionFolder[] = "zelvo-web-extensions";
inline constexpr char kExtensionFile[] = "libzelvo-bridge-extension.so";

// Each document's main world gets this function: send(detail, on_reply). The
// extension adds the document's number, its own origin and its address and sends
//   number "\n" origin "\n" address "\n" detail
// as a kCallMessage user message with one string; the reply, a kReplyMessage
// with one string, goes to on_reply(text). on_reply() without a text: no answer
// will come. It throws when called from a document that is no longer shown.
// Numbers are unique for the life of the shell, across web processes.
inline constexpr char kNativeSend[] = "__zelvoBridgeSend";
inline constexpr char kCallMessage[] = "zelvo-bridge-call";
inline constexpr char kReplyMessage[] = "zelvo-bridge-reply";

// Shell to page: an event for some of the page's documents, "(atss)": their
// numbers, the event's name and its payload (JSON text). The extension hands it
// to each one that is still shown and replies kEventTakenMessage with "at", the
// numbers of those that are not.
inline constexpr char kEventMessage[] = "zelvo-bridge-event";
inline constexpr char kEventTakenMessage[] = "zelvo-bridge-event-taken";

// Page to shell: "t", a document that its frame no longer shows.
inline constexpr char kGoneMessage[] = "zelvo-bridge-gone";

}  // namespace zelvo::webview::gtk
