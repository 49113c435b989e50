#pragma once
// What the program tells the user in its message window: an ordinary sentence, or a fatal one
// after which the program ends. Windows and owners report through a signal
// userMessage(text, kind), which the program hands to the message window.

namespace kk {

enum class MessageKind { Info, Fatal };

} // namespace kk
