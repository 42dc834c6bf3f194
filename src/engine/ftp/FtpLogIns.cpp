/*
 * Keeps what FTP servers answered to log-ins for as long as the outermost RunScope is open: the
 * account and password pairs accepted and refused, the accounts whose log-in failed otherwise, and
 * the servers' words for each. While no scope is open, every query answers false or empty, nothing
 * is recorded, and refusedNow still reports a refusal. logIn drives the tries. It checks the
 * refusal record first, then calls `attempt` up to kLogInAttempts times. It sorts each failure by
 * the server's reply code and pauses between tries for twice as long each time. Opening the first
 * scope and closing the last both wipe the record.
 */
#include "engine/ftp/FtpLogIns.h"

#include "core/WaitUntil.h"
#include "ftp/clsFtpClient.h"
#include "ftp/clsFtpError.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace FtpLogIns {

namespace {

// Count of open RunScopes; the record is read and written only while it is above zero.
int scopes = 0;
QSet<QString> acceptedLogIns; // account "\n" password
QSet<QString> refusedLogIns;  // account "\n" password
QSet<QString> failedAccounts;
QHash<QString, QString> failedAnswers;  // account -> what the server answered
QHash<QString, QString> refusedAnswers; // account "\n" password -> what the server answered

// Joins account and password with a line break into the key used by acceptedLogIns, refusedLogIns
// and refusedAnswers.
QString logIn(const QString& account, const QString& password) {
    return account + QLatin1Char('\n') + password;
}

void forget() {
    acceptedLogIns.clear();
    refusedLogIns.clear();
    failedAccounts.clear();
    failedAnswers.clear();
    refusedAnswers.clear();
}

} // namespace

// Only the first of nested scopes clears, so an inner scope keeps what the outer one recorded.
RunScope::RunScope() {
    if (scopes++ == 0)
        forget();
}

// Only the last scope to close wipes the record, so refusals and failures do not carry into the
// next run.
RunScope::~RunScope() {
    if (--scopes == 0)
        forget();
}

QString account(const QString& user, const QString& host, int port) {
    return user + QLatin1Char('@') + host.trimmed().toLower() + QLatin1Char(':') +
           QString::number(port > 0 ? port : 21);
}

QString account(const QString& user, const QString& host, const QString& port) {
    // toInt gives 0 for empty or non-numeric text, which the int overload turns into 21; " 2121 "
    // gives 2121.
    return account(user, host, port.trimmed().toInt());
}

bool refused(const QString& account, const QString& password) {
    return scopes > 0 && refusedLogIns.contains(logIn(account, password));
}

bool failed(const QString& account) {
    return scopes > 0 && failedAccounts.contains(account);
}

bool wasAccepted(const QString& account, const QString& password) {
    return scopes > 0 && acceptedLogIns.contains(logIn(account, password));
}

void accepted(const QString& account, const QString& password) {
    if (scopes == 0)
        return;
    acceptedLogIns.insert(logIn(account, password));
    // An acceptance clears the account's earlier failure, so failed() and failedAnswer() answer
    // false and "" again.
    failedAccounts.remove(account);
    failedAnswers.remove(account);
}

bool refusedNow(const QString& account, const QString& password, const QString& answer) {
    // With no scope open nothing is kept, and every 530 counts as a refusal.
    if (scopes == 0)
        return true;
    const QString key = logIn(account, password);
    // A 530 to a pair accepted earlier in the run marks the account as failed, as a busy server,
    // instead of refusing the password.
    if (acceptedLogIns.contains(key)) {
        failedAccounts.insert(account);
        return false;
    }
    refusedLogIns.insert(key);
    if (!answer.isEmpty())
        refusedAnswers.insert(key, answer);
    return true;
}

QString refusedAnswer(const QString& account, const QString& password) {
    return scopes > 0 ? refusedAnswers.value(logIn(account, password)) : QString();
}

void failedNow(const QString& account, const QString& answer) {
    if (scopes == 0)
        return;
    failedAccounts.insert(account);
    failedAnswers.insert(account, answer);
}

int pauseMs(int attempt) {
    constexpr int kFirstPauseMs = 1000;
    // Attempt 1 gives 1000 ms, 2 gives 2000, 3 gives 4000. The clamp to 0..kLogInAttempts caps the
    // shift at 4 (16000 ms), and an attempt of 0 or below gives 1000.
    return kFirstPauseMs << std::clamp(attempt - 1, 0, kLogInAttempts);
}

bool pauseBeforeNextTry(int attempt, const std::function<bool()>& stop) {
    if (stop())
        return false;
    // `stop` is checked before and after the wait, so a stop during the pause reports false.
    waitUntil(stop, pauseMs(attempt));
    return !stop();
}

QString answerOf(const clsFtpClient& client) {
    const clsFtpError& e = client.LastFtpError();
    const qint32 code = FtpErrors::ServerReplyCode(e);
    if (code != 0) {
        // The last line of the server's last response, at most 200 characters. It is used only
        // when it starts with the reply code, as "421 Too many connections" does for 421;
        // otherwise the client's error description is returned.
        const QString reply =
            client.LastServerResponse().trimmed().section(QLatin1Char('\n'), -1).trimmed().left(200);
        if (reply.startsWith(QString::number(code)))
            return reply;
    }
    return e.Description.trimmed();
}

LogIn logIn(const QString& account, const QString& password, const std::function<bool()>& attempt,
            const std::function<const clsFtpClient*()>& client, const std::function<bool()>& stop) {
    LogIn out;
    // A password already refused in this run returns Refused with the kept answer, without calling
    // `attempt`.
    if (refused(account, password)) {
        out.result = LogIn::Result::Refused;
        out.answer = refusedAnswer(account, password);
        return out;
    }
    for (int tries = 1;; ++tries) {
        if (stop()) {
            out.result = LogIn::Result::Stopped;
            return out;
        }
        if (attempt()) {
            accepted(account, password);
            out.result = LogIn::Result::Accepted;
            return out;
        }
        // Checked again after the try, so a try cut short by a Cancel is reported as Stopped
        // rather than counted as a failure.
        if (stop()) {
            out.result = LogIn::Result::Stopped;
            return out;
        }
        const clsFtpClient* c = client();
        out.answer = c ? answerOf(*c) : QString();
        // Only a 530 can end the tries early. When refusedNow returns false because the pair was
        // accepted before, the 530 is retried like any other failure.
        if (c && FtpErrors::ServerReplyCode(c->LastFtpError()) == 530 &&
            refusedNow(account, password, out.answer)) {
            out.result = LogIn::Result::Refused;
            return out;
        }
        // With kLogInAttempts at 4, tries 1 to 3 are followed by pauses of 1, 2 and 4 s, and a
        // fourth failure is recorded through failedNow.
        if (tries >= kLogInAttempts) {
            failedNow(account, out.answer);
            out.result = LogIn::Result::Failed;
            return out;
        }
        if (!pauseBeforeNextTry(tries, stop)) {
            out.result = LogIn::Result::Stopped;
            return out;
        }
    }
}

QString failedAnswer(const QString& account) {
    return scopes > 0 ? failedAnswers.value(account) : QString();
}

QString refusedBy(const QString& user, const QString& host, const QString& port) {
    bool isNumber = false;
    const int number = port.trimmed().toInt(&isNumber);
    QString server = host.trimmed();
    // Port text "2121" gives "host:2121"; "21", "", "0" or "abc" leave the port off. The host is
    // trimmed but not lower-cased here.
    if (isNumber && number > 0 && number != 21)
        server += QLatin1Char(':') + QString::number(number);
    return QStringLiteral("log-in refused by ") + server +
           (user.isEmpty() ? QStringLiteral(" for an anonymous log-in")
                           : QStringLiteral(" for the user ") + user);
}

QString newPasswordAdvice() {
    return QStringLiteral(
        "if the account's password has changed, enter the new one in the set's FTP destination");
}

QString refusedText(const QString& user, const QString& host, const QString& port) {
    return refusedBy(user, host, port) + QStringLiteral(": ") + newPasswordAdvice();
}

} // namespace FtpLogIns
