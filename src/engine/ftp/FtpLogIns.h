#pragma once
#include <QString>

#include <functional>

class clsFtpClient;

// What the FTP servers answered to the log-ins of one backup run: the check of what a
// server still holds, the delivery to each destination and the pruning at the run's end
// all log in, each with its own session. A password a server refused is not sent to it
// again in the same run (a server that locks an account after a few failed log-ins would
// lock it within one run), and pruning does not ask again a server whose log-in failed
// otherwise (it dropped the connection, answered 421 or could not be reached) in the run.
//
// A 530 is no proof that the password is wrong: a server at its limit of clients answers
// it too. A 530 to a password the same server accepted before in the run is therefore not
// taken as a refusal of the password.
//
// The record lasts while a RunScope is open (nested scopes share the outermost one); with
// none open nothing is recorded and every log-in may be tried.
namespace FtpLogIns {

// The tries to log in before a server counts as not reached in a run (as many as the
// delivery's connection makes).
constexpr int kLogInAttempts = 4;

// A log-in that did not get through for a reason other than a refused password (the
// server answered 421, dropped or refused the connection) is tried again after a pause:
// 1 s after the first try, doubled after each further one. Events go on meanwhile; `stop`
// (a Cancel, the end of the program) ends the pause. True when the pause ran its course
// and the next try is due.
int pauseMs(int attempt);
bool pauseBeforeNextTry(int attempt, const std::function<bool()>& stop);
// What the server answered to a log-in that failed: its own words where it sent a reply
// ("421 Too many connections"), else the client's reason (a connection refused or dropped).
QString answerOf(const clsFtpClient& client);

class RunScope {
public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

// The account a log-in is for: user, host (trimmed, without case) and port (21 when
// empty or no number).
QString account(const QString& user, const QString& host, const QString& port);
QString account(const QString& user, const QString& host, int port);

// The server refused `password` for the account in this run: it is not sent again.
bool refused(const QString& account, const QString& password);
// A log-in to the account failed otherwise in this run, and none has been accepted since.
bool failed(const QString& account);
// The server accepted `password` for the account in this run.
bool wasAccepted(const QString& account, const QString& password);

// The server accepted the log-in.
void accepted(const QString& account, const QString& password);
// The server answered the log-in with 530 (`answer`: its own words). Returns whether that
// stands as a refusal of the password: false when the server accepted it before in this run
// (the 530 then says the server is busy, not that the password is wrong).
bool refusedNow(const QString& account, const QString& password, const QString& answer = {});
// What the server answered when it refused `password` for the account in this run ("" when
// it did not, or its words were not kept).
QString refusedAnswer(const QString& account, const QString& password);
// The log-in failed without a 530: the connection dropped, the server answered 421 or
// could not be reached. `answer`: what the server answered, as the client tells it ("" when
// it did not answer at all).
void failedNow(const QString& account, const QString& answer = {});
// What the server answered to the last failed log-in of the account in this run ("" when
// none failed, or it did not answer).
QString failedAnswer(const QString& account);

// How one log-in of a run ended.
struct LogIn {
    enum class Result {
        Accepted, // the server let it through
        Refused,  // it refused the password, now or earlier in this run (then not sent)
        Failed,   // not reached in its tries: silent, busy, dropped, refused the connection
        Stopped,  // `stop` held before it ended
    };
    Result result = Result::Failed;
    QString answer; // what the server answered where it did not let it through
};

// One log-in as every log-in of a run goes: a password the server refused earlier in the
// run is not sent again; a server busy for a moment is asked again after the pauses of
// pauseBeforeNextTry, up to kLogInAttempts tries; what it answered is recorded for the run.
// `attempt` makes one try (a connection and its log-in) and waits for its end: true when
// the server let it through. `client` is the client of the last try (null once it is gone).
// `stop` (a Cancel, the end of the program, a budget) ends the tries and the pauses.
LogIn logIn(const QString& account, const QString& password, const std::function<bool()>& attempt,
            const std::function<const clsFtpClient*()>& client, const std::function<bool()>& stop);

// What a refusal of a log-in is said as, wherever it ends a step: the server (its port when
// not 21) and the user it refused, "log-in refused by example.org:2121 for the user tester".
QString refusedBy(const QString& user, const QString& host, const QString& port);
// The way on after a refusal, said after it.
QString newPasswordAdvice();
// The two together: "<refusedBy>: <newPasswordAdvice>".
QString refusedText(const QString& user, const QString& host, const QString& port);

} // namespace FtpLogIns
