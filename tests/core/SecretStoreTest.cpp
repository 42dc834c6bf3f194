/*
 * Tests SecretStore's protect and recover against the real key file: round trips of varied
 * passwords and the key file's mode, size and place. It also covers refusal when the key changes,
 * is missing or is not a key, refusal of altered protected text, and the legacy forms a field may
 * accept. Failures are checked by VbError number through errorOf, which also asserts that the
 * error text never holds the clear password.
 */
#include "core/SecretStore.h"
#include "core/VbError.h"
#include "core/modSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace SecretStore;

namespace {

// Runs f and answers the number of the VbError it raised (0 when none), checking that
// the error text gives nothing away.
template <typename F> qint32 errorOf(F f, const QString& secret = {}) {
    // Only VbError is caught; any other exception passes through and fails the test.
    try {
        f();
    } catch (const VbError& e) {
        if (!secret.isEmpty()) {
            EXPECT_FALSE(e.description().contains(secret)) << e.description().toStdString();
        }
        return e.number();
    }
    return 0;
}

// Replaces the key file's bytes. The folder must already exist, which is why the last test makes
// it before calling this.
void writeKey(const QByteArray& bytes) {
    QFile f(keyFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(SecretStore, ProtectedFormRoundTripsAndHidesThePassword) {
    const QList<QString> passwords = {
        "a",
        "secret",
        QString::fromUtf8("Grüße – 密码 €"),
        "pipe|tilde~!~equals=",
        QString("line\r\nbreak\tand") + QChar(0) + "nul",
        QString(1000, QLatin1Char('x')),
    };
    // The stored form is "enc1:" followed by base64 without '=' padding or line breaks.
    const QRegularExpression form("^enc1:[A-Za-z0-9+/]+$");
    for (const QString& clear : passwords) {
        const QString stored = protect(clear);
        EXPECT_TRUE(form.match(stored).hasMatch()) << stored.toStdString();
        EXPECT_TRUE(isProtected(stored));
        if (clear.size() > 4) { // a short text may turn up in any random base64 by chance
            EXPECT_FALSE(stored.contains(clear));
            // The stored text must also not contain the legacy scrambled form of the password.
            EXPECT_FALSE(stored.contains(modSettings::ScrambleText(clear)));
        }
        EXPECT_EQ(recover(stored), clear);
        EXPECT_EQ(recover(stored, NoLegacy), clear);
    }
    EXPECT_NE(protect("same"), protect("same")); // a fresh nonce every time
    EXPECT_EQ(protect(""), "");                  // nothing stored stays nothing
    EXPECT_EQ(recover(""), "");

    // The key file must be 32 bytes, readable and writable by its owner only, and the only file in
    // brevant-backup under XDG_CONFIG_HOME.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(QFileInfo(keyFilePath()).path(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/brevant-backup");
    EXPECT_EQ(QDir(QFileInfo(keyFilePath()).path()).entryList(QDir::Files), QStringList{"secret.key"});
}

TEST(SecretStore, AnotherKeyOrAMissingKeyCannotRecover) {
    const QString stored = protect("hunter2");
    QFile original(keyFilePath());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray other = original.readAll();
    original.close();
    // Flipping the lowest bit of the first byte keeps the size, so the file is still taken as a
    // key, but it is a different key.
    other[0] = char(other[0] ^ 1);
    writeKey(other);
    EXPECT_EQ(errorOf([&] { recover(stored); }, "hunter2"), errCannotRecover);
    // tryRecover answers an empty optional where recover throws.
    EXPECT_FALSE(tryRecover(stored).has_value());

    // With no key file at all, the error is errKeyUnavailable rather than errCannotRecover.
    QFile::remove(keyFilePath());
    EXPECT_EQ(errorOf([&] { recover(stored); }), errKeyUnavailable);
}

TEST(SecretStore, ChangedTextIsRefused) {
    const QString stored = protect("hunter2");
    QString flipped = stored;
    // mid lies halfway through the text after the five characters of "enc1:", so the flip changes
    // the payload, not the prefix. The new character differs from the old one either way.
    const qsizetype mid = 5 + (stored.size() - 5) / 2;
    flipped[mid] = flipped[mid] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QList<QString> changed = {
        flipped,
        stored.left(stored.size() - 1),
        stored + "AAAA",
        "enc1:",
        "enc1:AAAA",
        stored.left(10) + "*" + stored.mid(11),
        stored + "==",
        "ENC1:" + stored.mid(5) // not the protected form: read as a clear legacy password
    };
    // Every changed text but the last must fail. The last, with an upper-case prefix, comes back
    // unchanged under Clear.
    for (int i = 0; i < changed.size() - 1; ++i)
        EXPECT_EQ(errorOf([&] { recover(changed[i]); }, "hunter2"), errCannotRecover) << i;
    EXPECT_EQ(recover(changed.last(), Clear), changed.last());
}

TEST(SecretStore, LegacyFormsFollowTheFieldsRule) {
    using modSettings::ScrambleText;
    struct Case {
        QString stored;
        int forms;
        QString clear;
    };
    // forms chooses the legacy reading. Under Scrambled, clear text comes back as ScrambleText of
    // itself, so unscrambling and ScrambleText give the same result. Clear returns text as stored,
    // and ScrambledOrClear reads both scrambled and accented or CJK clear text correctly.
    const QList<Case> cases = {
        {ScrambleText("secret"), Scrambled, "secret"},
        {"secret", Scrambled, ScrambleText("secret")}, // a scrambled-only field is always unscrambled
        {"secret", Clear, "secret"},
        {ScrambleText("secret"), Clear, ScrambleText("secret")},
        {ScrambleText("secret"), ScrambledOrClear, "secret"},
        {"secret", ScrambledOrClear, "secret"},
        {ScrambleText(QString::fromUtf8("cafés1")), ScrambledOrClear, QString::fromUtf8("cafés1")},
        {QString::fromUtf8("Müller"), ScrambledOrClear, QString::fromUtf8("Müller")},
        {QString::fromUtf8("密码"), ScrambledOrClear, QString::fromUtf8("密码")},
        {QString::fromUtf8("Š€"), ScrambledOrClear, QString::fromUtf8("Š€")},
        {"", Scrambled, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recover(c.stored, c.forms), c.clear) << c.stored.toStdString() << " forms " << c.forms;
    EXPECT_EQ(recover(ScrambleText("pw")), "pw"); // the plain call takes either legacy form
    // NoLegacy refuses any text not in the protected form.
    EXPECT_EQ(errorOf([] { recover("secret", NoLegacy); }), errCannotRecover);
}

TEST(SecretStore, NoKeyMeansNoProtectedFormAndNoWeakerOne) {
    // A key file that is not a key is neither used nor replaced.
    QDir().mkpath(QFileInfo(keyFilePath()).path());
    writeKey("short");
    EXPECT_EQ(errorOf([] { protect("hunter2"); }, "hunter2"), errKeyUnavailable);
    EXPECT_FALSE(tryProtect("hunter2").has_value());
    QFile f(keyFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "short");
    f.close();

    // A configuration folder that cannot be written.
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The configuration base is replaced by a plain file, so the key folder cannot be made beneath
    // it.
    QDir(base).removeRecursively();
    QFile block(base);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    EXPECT_EQ(errorOf([] { protect("hunter2"); }), errKeyUnavailable);
}

} // namespace
