// The mail class's properties: defaults, range checks, list splitting and cleaning,
// address and host checks collecting their messages, attachments, and the persistent
// settings (written only while switched on, never the password).
#include "MailTestSupport.h"
#include "core/modSettings.h"
#include "mail/SendMailPing.h"
#include "mail/clsSendMail.h"
#include "mail/modMXQuery.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Exercises clsSendMail's properties: defaults, the ranges setters accept, how address lists and
// names are split and cleaned, the pending error messages that failed checks leave, attachments
// and their share of the size estimate, and the settings store. Settings go through modSettings
// under kSettingsApp and the Settings section. Setters write there only while PersistentSettings
// is on, and a new object reads them back only when the stored switch is on. The PrintTo overloads
// make failed QString and QStringList comparisons print readably.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join("|").toStdString() << ']';
}

namespace {

// Default value for reads, so a key that was never written can be told apart from one stored as an
// empty string.
const QString kAbsent = QStringLiteral("<absent>");

QString stored(const QString& key) {
    return modSettings::GetUserSetting(clsSendMail::kSettingsApp, "Settings", key, kAbsent);
}

TEST(SendMailProperties, NewObjectHasTheDefaultsAndWritesOnlyItsSwitch) {
    clsSendMail mail;
    EXPECT_FALSE(mail.AsHTML());
    EXPECT_EQ(mail.ConnectRetry(), 4);
    EXPECT_EQ(mail.ConnectTimeout(), 40);
    EXPECT_EQ(mail.Delimiter(), ";");
    EXPECT_EQ(mail.EmailAddressValidation(), 1);
    EXPECT_EQ(mail.EncodeType(), 0);
    EXPECT_EQ(mail.MaxRecipients(), 100);
    EXPECT_EQ(mail.MessageTimeout(), 60);
    EXPECT_FALSE(mail.PersistentSettings());
    EXPECT_EQ(mail.Priority(), 3);
    EXPECT_EQ(mail.PriorityText(), "");
    EXPECT_EQ(mail.SMTPHostValidation(), 3);
    EXPECT_EQ(mail.SMTPPort(), 25);
    EXPECT_EQ(mail.POP3Port(), 110);
    EXPECT_EQ(mail.Recipient(), "");
    EXPECT_TRUE(mail.PendingErrors().isEmpty());
    // The UTC offset text is the local offset as a sign and four digits.
    EXPECT_TRUE(QRegularExpression("^[+-]\\d{4}$").match(mail.UtcOffsetText()).hasMatch());

    // With PersistentSettings off, setters change only the object, and not even the switch itself
    // has been written.
    mail.setFrom("me@example.org");
    mail.setConnectRetry(9);
    mail.setSMTPPort(587);
    mail.setUsername("me");
    mail.setPassword("secret");
    for (const char* key : {"From", "ConnectRetry", "RemotePort", "Username", "PersistentSettings"})
        EXPECT_EQ(stored(key), kAbsent) << key;
}

TEST(SendMailProperties, PersistentSettingsRoundTripWithoutThePassword) {
    {
        clsSendMail mail;
        mail.setPersistentSettings(true);
        // Blanks around text are trimmed before storing. A negative message timeout or recipient
        // limit is taken as its absolute value, as MessageTimeout and MaxRecipients show below.
        mail.setFrom(" me@example.org ");
        mail.setFromDisplayName(" Backup Robot ");
        mail.setSMTPHostValidation(0);
        mail.setSMTPHost("smtp.example.org");
        mail.setPOP3Host("pop.example.org");
        mail.setSMTPPort(587);
        mail.setEmailAddressValidation(0);
        mail.setConnectTimeout(12);
        mail.setMessageTimeout(-30);
        mail.setConnectRetry(7);
        mail.setEncodeType(1);
        mail.setUsername("robot");
        // The password is kept in the object only, and the store file is searched below for its
        // text.
        mail.setPassword("never-stored");
        mail.setUseAuthentication(true);
        mail.setUsePopAuthentication(true);
        mail.setMaxRecipients(-5);
    }
    // The stored forms: numbers with a sign position, the recipient limit plain, flags -1/0.
    const struct {
        const char* key;
        const char* text;
    } forms[] = {{"PersistentSettings", "-1"},
                 {"From", "me@example.org"},
                 {"FromDisplayName", "Backup Robot"},
                 {"RemoteHost", "smtp.example.org"},
                 {"Pop3Host", "pop.example.org"},
                 {"RemotePort", " 587"},
                 {"SMTPHostValidation", " 0"},
                 {"EmailValidation", " 0"},
                 {"ConnectTimeout", " 12"},
                 {"MessageTimeout", " 30"},
                 {"ConnectRetry", " 7"},
                 {"EncodeType", " 1"},
                 {"Username", "robot"},
                 {"UseAuthentication", "-1"},
                 {"UsePopAuthentication", "-1"},
                 {"MaxRecipients", "5"}};
    // Numbers are stored as text with a leading blank where a minus sign would go, except
    // MaxRecipients. Flags are stored as -1 for true and 0 for false.
    for (const auto& f : forms)
        EXPECT_EQ(stored(f.key), f.text) << f.key;
    QFile store(modSettings::userStoreFile());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_FALSE(store.readAll().contains("never-stored"));

    {
        // A new object loads every stored value, but its password reads back empty.
        clsSendMail mail;
        EXPECT_TRUE(mail.PersistentSettings());
        EXPECT_EQ(mail.from(), "me@example.org");
        EXPECT_EQ(mail.FromDisplayName(), "Backup Robot");
        EXPECT_EQ(mail.SMTPHost(), "smtp.example.org");
        EXPECT_EQ(mail.POP3Host(), "pop.example.org");
        EXPECT_EQ(mail.SMTPPort(), 587);
        EXPECT_EQ(mail.SMTPHostValidation(), 0);
        EXPECT_EQ(mail.EmailAddressValidation(), 0);
        EXPECT_EQ(mail.ConnectTimeout(), 12);
        EXPECT_EQ(mail.MessageTimeout(), 30);
        EXPECT_EQ(mail.ConnectRetry(), 7);
        EXPECT_EQ(mail.EncodeType(), 1);
        EXPECT_EQ(mail.Username(), "robot");
        EXPECT_TRUE(mail.UseAuthentication());
        EXPECT_TRUE(mail.UsePopAuthentication());
        EXPECT_EQ(mail.MaxRecipients(), 5);
        EXPECT_EQ(mail.Password(), "");
        // Turning the switch off writes "0". A later object then starts from its defaults and
        // ignores the other stored keys.
        mail.setPersistentSettings(false);
    }
    EXPECT_EQ(stored("PersistentSettings"), "0");
    clsSendMail fresh;
    EXPECT_FALSE(fresh.PersistentSettings());
    EXPECT_EQ(fresh.SMTPPort(), 25);
    EXPECT_EQ(fresh.from(), "");
}

TEST(SendMailProperties, StoredValuesAreTakenUncheckedAndBadOnesFallBack) {
    const auto save = [](const char* key, const char* value) {
        modSettings::SaveUserSetting(clsSendMail::kSettingsApp, "Settings", key, value);
    };
    // Loaded values bypass the setters' ranges. A port that is not a number and a recipient limit
    // of zero fall back to the defaults. "True" counts as on, just like -1.
    save("PersistentSettings", "-1");
    save("ConnectRetry", " 50"); // outside the property's range: taken as it is
    save("RemotePort", "not a number");
    save("MaxRecipients", "0");
    save("UseAuthentication", "True");
    clsSendMail mail;
    EXPECT_EQ(mail.ConnectRetry(), 50);
    EXPECT_EQ(mail.SMTPPort(), 25);
    EXPECT_EQ(mail.MaxRecipients(), 100);
    EXPECT_TRUE(mail.UseAuthentication());
}

TEST(SendMailProperties, RangeChecksLeaveTheValueAndTheStoreAlone) {
    clsSendMail mail;
    mail.setPersistentSettings(true);
    // Each row sets a value, then checks the property and the store. A rejected value keeps the
    // earlier one and writes nothing; an accepted one is stored at once.
    struct Case {
        const char* what;
        std::function<void(qint32)> set;
        std::function<qint32()> get;
        qint32 value;
        qint32 expected;
        const char* key;
        const char* storedText; // nullptr: nothing written
    } cases[] = {
        {"retry 0", [&](qint32 v) { mail.setConnectRetry(v); }, [&] { return mail.ConnectRetry(); }, 0, 4,
         "ConnectRetry", nullptr},
        {"retry 21", [&](qint32 v) { mail.setConnectRetry(v); }, [&] { return mail.ConnectRetry(); }, 21, 4,
         "ConnectRetry", nullptr},
        {"retry 20", [&](qint32 v) { mail.setConnectRetry(v); }, [&] { return mail.ConnectRetry(); }, 20, 20,
         "ConnectRetry", " 20"},
        {"timeout 0", [&](qint32 v) { mail.setConnectTimeout(v); }, [&] { return mail.ConnectTimeout(); }, 0,
         40, "ConnectTimeout", nullptr},
        {"timeout 121", [&](qint32 v) { mail.setConnectTimeout(v); }, [&] { return mail.ConnectTimeout(); },
         121, 40, "ConnectTimeout", nullptr},
        {"timeout 1", [&](qint32 v) { mail.setConnectTimeout(v); }, [&] { return mail.ConnectTimeout(); }, 1,
         1, "ConnectTimeout", " 1"},
        {"message timeout -30", [&](qint32 v) { mail.setMessageTimeout(v); },
         [&] { return mail.MessageTimeout(); }, -30, 30, "MessageTimeout", " 30"},
        {"recipients -5", [&](qint32 v) { mail.setMaxRecipients(v); }, [&] { return mail.MaxRecipients(); },
         -5, 5, "MaxRecipients", "5"},
        {"port 0", [&](qint32 v) { mail.setSMTPPort(v); }, [&] { return mail.SMTPPort(); }, 0, 25,
         "RemotePort", nullptr},
        {"port 65536", [&](qint32 v) { mail.setSMTPPort(v); }, [&] { return mail.SMTPPort(); }, 65536, 25,
         "RemotePort", nullptr},
    };
    // Retry rejects 0 and 21 but takes 20, and the connect timeout rejects 0 and 121 but takes 1.
    // Of the rejections, only the two bad ports leave a pending message, and it is listed once. A
    // valid port then clears it.
    for (const Case& c : cases) {
        c.set(c.value);
        EXPECT_EQ(c.get(), c.expected) << c.what;
        EXPECT_EQ(stored(c.key), c.storedText ? QString(c.storedText) : kAbsent) << c.what;
    }
    EXPECT_EQ(mail.PendingErrors(), QStringList{"Invalid Remote Port"});
    mail.setSMTPPort(587);
    EXPECT_EQ(mail.SMTPPort(), 587);
    EXPECT_TRUE(mail.PendingErrors().isEmpty());
}

TEST(SendMailProperties, PriorityNamesOnlyItsThreeValues) {
    clsSendMail mail;
    // Priority keeps any value, but only 1, 3, 4 and 5 give a text: 4 also reads as Low, and 2
    // gives none.
    mail.setPriority(2);
    EXPECT_EQ(mail.Priority(), 2);
    EXPECT_EQ(mail.PriorityText(), "");
    for (auto [value, text] : {std::pair{1, "High"}, {3, "Normal"}, {5, "Low"}}) {
        mail.setPriority(value);
        EXPECT_EQ(mail.PriorityText(), text);
    }
    mail.setPriority(4);
    EXPECT_EQ(mail.Priority(), 4);
    EXPECT_EQ(mail.PriorityText(), "Low");
}

TEST(SendMailProperties, ListsSplitCleanAndCheck) {
    clsSendMail mail;
    // Each entry is trimmed and line breaks are dropped before the entries are joined with the
    // delimiter. One bad entry records the recipient message while the cleaned list is still kept.
    // A fully valid list removes the message again.
    mail.setRecipient(" a@example.com ;bad-address; c@example.de\r\n");
    EXPECT_EQ(mail.Recipient(), "a@example.com;bad-address;c@example.de");
    EXPECT_EQ(mail.PendingErrors(), QStringList{"Missing or Invalid Recipient E-mail Address"});
    mail.setRecipient("a@example.com;b@example.net");
    EXPECT_TRUE(mail.PendingErrors().isEmpty());

    mail.setCcRecipient("x@y@example.com");
    mail.setBccRecipient("nobody");
    mail.setFrom("sender");
    // Each list has its own message, kept in the order the checks failed. Emptying Cc removes only
    // its own message, leaving two.
    EXPECT_EQ(mail.PendingErrors(),
              (QStringList{"Invalid Cc: Recipient E-mail Address", "Invalid Bcc: Recipient E-mail Address",
                           "Missing or Invalid Sender E-mail Address"}));
    mail.setCcRecipient("");
    EXPECT_EQ(mail.CcRecipient(), "");
    EXPECT_EQ(mail.PendingErrors().size(), 2);

    clsSendMail unchecked;
    // With validation 0, no address is checked and no message is recorded.
    unchecked.setEmailAddressValidation(0);
    unchecked.setRecipient("anything at all");
    unchecked.setFrom("me");
    EXPECT_TRUE(unchecked.PendingErrors().isEmpty());

    // Names lose their line breaks and tabs; the delimiter keeps one character.
    mail.setRecipientDisplayName("First\tName; Second\r\nName");
    // Tabs and line breaks are removed, not replaced by blanks, and blanks beside the delimiter
    // are trimmed.
    EXPECT_EQ(mail.RecipientDisplayName(), "FirstName;SecondName");
    mail.setDelimiter(",;");
    // Only the first character is kept, so from here on ";" is an ordinary character in lists and
    // names.
    EXPECT_EQ(mail.Delimiter(), ",");
    mail.setRecipient("a@example.com,b@example.org");
    EXPECT_EQ(mail.Recipient(), "a@example.com,b@example.org");
    mail.setCcDisplayName("One;Two");
    EXPECT_EQ(mail.CcDisplayName(), "One;Two"); // a single entry now
}

TEST(SendMailProperties, ContentBaseBecomesAnHttpFolder) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {{"www.example.com\\images", "http://www.example.com/images/"},
                 {"http://www.example.com/images/", "http://www.example.com/images/"},
                 {"HTTP://host/x", "HTTP://host/x/"},
                 {"https://host/x", "https://host/x/"},
                 {"", ""}};
    clsSendMail mail;
    for (const auto& c : cases) {
        mail.setContentBase(c.given);
        EXPECT_EQ(mail.ContentBase(), c.expected) << c.given;
    }
}

TEST(SendMailProperties, AttachmentsStopAtTheFirstMissingFile) {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.bin");
    const QString third = dir.filePath("third-with-a-long-name.bin");
    ASSERT_TRUE(MailTest::writeFile(first, QByteArray(570, 'a')));
    ASSERT_TRUE(MailTest::writeFile(third, QByteArray(100000, 'c')));
    clsSendMail mail;
    // Validation is off, so the short addresses record no message and the estimate differences
    // below come only from attachments.
    mail.setEmailAddressValidation(0);
    mail.setFrom("me");
    mail.setRecipient("you");
    const qint64 bare = mail.EstimateMessageSize();
    mail.setAttachment(first);
    const qint64 withFirst = mail.EstimateMessageSize();
    // MIME: 4 S / 3 + 2 (S / 57) + 2 N + 182 n + 332 on top
    EXPECT_EQ(withFirst - bare, 4 * 570 / 3 + 2 * (570 / 57) + 2 * 9 + 182 + 332);
    // Files are checked in order and checking stops at the missing second one. The message is
    // recorded, but the property keeps the whole string.
    mail.setAttachment(first + ";" + dir.filePath("missing.bin") + ";" + third);
    EXPECT_EQ(mail.PendingErrors(), QStringList{"The file you tried to attach does not exist"});
    EXPECT_EQ(mail.Attachment(), first + ";" + dir.filePath("missing.bin") + ";" + third);
    // three attachments counted, but only the first file's size and name
    EXPECT_EQ(mail.EstimateMessageSize() - bare, 4 * 570 / 3 + 2 * (570 / 57) + 2 * 9 + 3 * 182 + 332);
    mail.setAttachment(first);
    EXPECT_TRUE(mail.PendingErrors().isEmpty());
    mail.setEncodeType(1);
    // With EncodeType 1, the 64 MIME characters leave the bare estimate. The file then adds 760 +
    // 3 * 12 (for 570 / 45 = 12 lines) + 9 + 20 = 825.
    EXPECT_EQ(mail.EstimateMessageSize() - (bare - 64), 4 * 570 / 3 + 3 * (570 / 45) + 9 + 20);
}

TEST(SendMailProperties, HostChecksFollowTheValidationMode) {
    clsSendMail mail;
    // Mode 0 accepts any host, an empty one included.
    mail.setSMTPHostValidation(0);
    mail.setSMTPHost("anything goes");
    EXPECT_EQ(mail.SMTPHost(), "anything goes");
    mail.setSMTPHost("");
    EXPECT_EQ(mail.SMTPHost(), "");

    mail.setSMTPHostValidation(1);
    mail.setSMTPHost("mail.example.com");
    EXPECT_EQ(mail.SMTPHost(), "mail.example.com");
    mail.setSMTPHost("localhost"); // one label
    // A rejected host leaves the earlier value in place and records a message.
    EXPECT_EQ(mail.SMTPHost(), "mail.example.com");
    EXPECT_EQ(mail.PendingErrors(), QStringList{"Invalid or Missing SMTP Host Name"});
    mail.setPOP3Host("pop"); // the same mode, its own message
    EXPECT_EQ(mail.PendingErrors(),
              (QStringList{"Invalid or Missing SMTP Host Name", "Invalid or Missing POP3 Host Name"}));
    // A trailing zero character is dropped before the check, and the valid POP3 host clears only
    // its own message.
    mail.setPOP3Host(QString("pop.example.org") + QChar(0));
    EXPECT_EQ(mail.POP3Host(), "pop.example.org");
    EXPECT_EQ(mail.PendingErrors(), QStringList{"Invalid or Missing SMTP Host Name"});

    mail.setSMTPHostValidation(3);
    mail.setSMTPHost("127.0.0.1");
    EXPECT_EQ(mail.SMTPHost(), "127.0.0.1");
    EXPECT_TRUE(mail.PendingErrors().isEmpty());
    mail.setSMTPHost("no-such-host.invalid");
    EXPECT_EQ(mail.SMTPHost(), "127.0.0.1");

    // Changing the mode checks the host again.
    clsSendMail other;
    other.setSMTPHostValidation(0);
    other.setSMTPHost("intranet");
    other.setSMTPHostValidation(1);
    // "intranet", accepted unchecked in mode 0, fails the one-label rule once mode 1 is set.
    EXPECT_EQ(other.PendingErrors(), QStringList{"Invalid or Missing SMTP Host Name"});

    // Mode 2 pings the host, checked only where an echo socket is allowed, and it stores the
    // answering address in place of the name.
    if (SendMailPing::EchoAvailable()) {
        clsSendMail pinged;
        pinged.setSMTPHostValidation(2);
        pinged.setSMTPHost("localhost");
        EXPECT_EQ(pinged.SMTPHost(), "127.0.0.1"); // the address that answered
    }
}

TEST(SendMailProperties, MessageTextIsPreparedWhenSet) {
    clsSendMail mail;
    // The setter runs PrepareMessageText, so bare LF becomes CR LF and every line starting with a
    // dot, the last one included, gets a second dot. Characters outside ASCII are left as they
    // are.
    mail.setMessage("a\n.b\n.");
    EXPECT_EQ(mail.Message(), "a\r\n..b\r\n..");
    mail.setMessage(QString("Gr") + QChar(0xFC) + "sse");
    EXPECT_EQ(mail.Message(), QString("Gr") + QChar(0xFC) + "sse");
    mail.setMessage("");
    EXPECT_EQ(mail.Message(), "");
}

TEST(SendMailProperties, LookupFailureIsReportedAsStatusOnly) {
    clsSendMail mail;
    QStringList status;
    int failed = 0;
    QObject::connect(&mail, &clsSendMail::Status, [&](const QString& t) { status << t; });
    QObject::connect(&mail, &clsSendMail::SendFailed, [&] { ++failed; });
    // With no DNS servers and no default domain, MXQuery returns empty and reports only through
    // Status, with the domain trimmed in the message. SendFailed is not emitted.
    modMXQuery::UseDnsServers({}, "");
    EXPECT_EQ(mail.MXQuery(" example.com "), "");
    EXPECT_EQ(status, (QStringList{"Performing MX Query, Domain: example.com",
                                   "No DNS entries found, MX Query cannot contine."}));
    EXPECT_EQ(mail.MXQuery(""), "");
    EXPECT_EQ(status.mid(2),
              (QStringList{"Performing MX Query", "No DNS entries found, MX Query cannot contine."}));
    EXPECT_EQ(failed, 0);
}

} // namespace
