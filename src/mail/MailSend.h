#pragma once
#include <QString>

#include <memory>

// One e-mail send: what it carries and how it ended. The caller that starts a send keeps
// its handle and reads the end there; nothing of one send is shared with another, so a
// test mail started, or refused, while a backup mail goes out changes nothing of it.
struct MailSend {
    bool MailTestMode = false;  // a test mail: the test texts and attachment.txt
    QString MailAttachmentList; // the paths to attach, joined by CRLF
    bool MailDone = false;      // the send has ended
    bool MailSucceeded = false; // the server took the message data (250)
};

using MailSendHandle = std::shared_ptr<MailSend>;
