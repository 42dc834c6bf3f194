#pragma once
#include <QString>

#include <span>

class clsLanguages;

namespace modLanguages {

struct DefaultMessage {
    const char* key;
    const char* text;
};

// The built-in English messages, in storage order.
std::span<const DefaultMessage> DefaultMessageList();

// Stores the built-in English texts in the message table (Languages unless another table
// is given): every message once, then "MSG_SURE1" to "MSG_SUNDAY" a second time, so 97
// slots are taken. Called once per process, before the first ChangeLanguage.
void LoadDefaultMessages();
void LoadDefaultMessages(clsLanguages& table);

} // namespace modLanguages
