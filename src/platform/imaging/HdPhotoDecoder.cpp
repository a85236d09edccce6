// HD Photo through the glimmerly-hdphoto helper process (HdPhotoHelper.cpp): libjxr crashes
// and hangs on hostile data, so it runs apart, under a CPU and memory limit and in a sandbox,
// and a helper that dies, fails, breaks its sandbox or overruns its time is one more refused
// picture. Its reply is read as untrusted input (HdPhotoReply.h).
//
// The helper is started with posix_spawn (a vfork: nothing of the program's memory is copied,
// however large the program has grown). Its stdin is the picture file itself, or for bytes in
// memory a memory file holding them; the helper maps it: no pipe to pump, and from a file not
// one copy of its bytes in the program. The reply comes through a pipe widened to 1 MB, read
// straight into a buffer of the size its header announces.
#include "platform/imaging/Decoders.h"
#include "platform/imaging/HdPhotoReply.h"
#include "platform/imaging/HdPhotoWire.h"
#include "platform/imaging/PictureLimits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace imaging::detail {
namespace {

namespace wire = imaging::hdphoto;

QString helperPath()
{
    // Installed, in its libexec folder (found from the program's own folder, so that an
    // installation can move as a whole), or next to the program; in the build tree otherwise.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        for (const QString& candidate : {programDir + QStringLiteral(GLIMMERLY_HDPHOTO_INSTALLED),
                                         programDir + QStringLiteral("glimmerly-hdphoto")}) {
            if (QFileInfo(candidate).isExecutable())
                return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return QStringLiteral(GLIMMERLY_HDPHOTO_HELPER);
}

QString systemError(const char* what, int error = errno)
{
    return QStringLiteral("HD Photo decoder not started: %1: %2")
        .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, const char* p, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

// What came back from one run of the helper.
struct HelperRun {
    QByteArray reply;     // the whole reply, when the helper finished and its header was sound
    QString error;        // why there is no picture
};

// Reads the helper's stdout: its header first, checked before the rest is given room; then
// exactly what the header announces; anything after that is refused.
class ReplyReader {
public:
    explicit ReplyReader(int maxEdge) : m_maxEdge(maxEdge) {}

    // Reads what the pipe has. False when the reply is refused (error() says why) and the
    // helper is to be stopped.
    bool readFrom(int fd)
    {
        char* into;
        qsizetype room;
        char scratch[256];
        if (m_reply.isNull()) {
            into = m_head + m_got;
            room = qsizetype(wire::HeaderBytes) - m_got;
        } else if (m_got < m_reply.size()) {
            into = m_reply.data() + m_got;
            room = m_reply.size() - m_got;
        } else {
            into = scratch; // past the end: only the end of the stream may come now
            room = sizeof scratch;
        }
        const ssize_t n = ::read(fd, into, std::size_t(room));
        if (n < 0)
            return errno == EINTR || errno == EAGAIN || refuse(QStringLiteral("HD Photo decoder's reply unreadable"));
        if (n == 0) {
            m_ended = true;
            return true;
        }
        if (!m_reply.isNull() && m_got >= m_reply.size())
            return refuse(QStringLiteral("HD Photo decoder gave a reply longer than its header says"));
        m_got += n;
        if (m_reply.isNull() && m_got == qsizetype(wire::HeaderBytes)) {
            const wire::ReplyHeaderResult head = wire::readReplyHeader(QByteArrayView(m_head, m_got), m_maxEdge);
            if (!head.ok)
                return refuse(head.error);
            try {
                m_reply = QByteArray(head.header.replyBytes(), Qt::Uninitialized);
            } catch (const std::bad_alloc&) {
                return refuse(QStringLiteral("out of memory for the HD Photo image"));
            }
            std::memcpy(m_reply.data(), m_head, wire::HeaderBytes);
        }
        return true;
    }

    bool ended() const { return m_ended; }
    const QString& error() const { return m_error; }
    // The reply, once the stream ended; a short one stays short (readReply refuses it).
    QByteArray take()
    {
        if (m_reply.isNull())
            return QByteArray(m_head, m_got);
        m_reply.truncate(m_got);
        return std::move(m_reply);
    }

private:
    bool refuse(const QString& why)
    {
        m_error = why;
        return false;
    }

    const int m_maxEdge;
    char m_head[wire::HeaderBytes];
    QByteArray m_reply;
    qsizetype m_got = 0;
    bool m_ended = false;
    QString m_error;
};

// Runs the helper on the picture in the regular file `input` (kept open by the caller).
HelperRun runHelper(int input, int maxEdge)
{
    HelperRun run;
    const QDeadlineTimer deadline(wire::HostTimeoutMs);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.error = systemError("pipe");
        return run;
    }
    UniqueFd outRead(out[0]), outWrite(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        run.error = systemError("pipe");
        return run;
    }
    UniqueFd errRead(err[0]), errWrite(err[1]);
    // A wide pipe: a 24 MP photo's reply (4.5 MB) in a handful of reads, not seventy. The
    // system may cap the size; the default then serves.
    ::fcntl(outRead.get(), F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    // Whatever else the program has open (sockets, files a library left inheritable) stays out.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXCPU);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_USEVFORK);

    const QByteArray program = QFile::encodeName(helperPath());
    const QByteArray edge = QByteArray::number(maxEdge);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(edge.constData()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        run.error = systemError("start", spawned);
        return run;
    }
    outWrite.reset();
    errWrite.reset();

    ReplyReader reader(maxEdge);
    QByteArray reason;
    QString refused; // why the helper was stopped before it ended
    bool timedOut = false;
    while (!reader.ended() || errRead.get() >= 0) {
        pollfd fds[2] = {{reader.ended() ? -1 : outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        if (ready < 0) {
            refused = QStringLiteral("HD Photo decoder's reply unreadable: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (fds[0].revents && !reader.readFrom(outRead.get())) {
            refused = reader.error(); // no need to hear the rest
            break;
        }
        if (fds[1].revents) {
            char text[512];
            const ssize_t n = ::read(errRead.get(), text, sizeof text);
            if (n > 0 && reason.size() < 4096)
                reason.append(text, n);
            else if (n == 0 || (n < 0 && errno != EINTR))
                errRead.reset();
        }
    }
    // The helper is done or has no more to say; it ends at once or is ended.
    int status = 0;
    pid_t waited = 0;
    if (refused.isEmpty() && !timedOut) {
        while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && !deadline.hasExpired())
            ::usleep(200);
        timedOut = waited == 0;
    }
    if (waited <= 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    if (timedOut)
        run.error = QStringLiteral("HD Photo decoder took too long");
    else if (!refused.isEmpty())
        run.error = refused;
    else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        run.error = QStringLiteral("HD Photo decoder stopped: it broke its sandbox");
    else if (WIFSIGNALED(status))
        run.error = QStringLiteral("HD Photo decoder crashed (signal %1)").arg(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0) {
        run.error = QString::fromLocal8Bit(reason).trimmed();
        if (run.error.isEmpty())
            run.error = QStringLiteral("HD Photo data rejected by the decoder");
    } else {
        run.reply = reader.take();
    }
    return run;
}

// The container's flags are flip-vertical (bit 0), flip-horizontal (bit 1) and turn
// clockwise (bit 2); as the HD Photo readers we know of read them, the flips come first and
// then the turn, which is Qt's own order for its transformations.
QImage upright(QImage image, int o)
{
    const bool flipV = o & 1, flipH = o & 2, turn = o & 4;
    if (flipV || flipH)
        image = std::move(image).mirrored(flipH, flipV);
    if (turn)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

DecodeResult fromHelper(int input, int maxEdge)
{
    const HelperRun run = runHelper(input, maxEdge);
    if (!run.error.isEmpty())
        return failed("hdphoto", run.error);
    wire::Reply reply = wire::readReply(run.reply, maxEdge);
    if (!reply.ok())
        return failed("hdphoto", reply.error, reply.header.stored);

    QImage image = std::move(reply.image);
    const QSize target = fitToEdge(image.size(), maxEdge);
    if (image.size() != target) {
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image = upright(toTextureFormat(std::move(image)), reply.header.orientation);

    DecodeResult r;
    r.outcome = Outcome::Picture;
    r.image = std::move(image);
    r.format = "hdphoto";
    r.storedSize = reply.header.stored;
    return r;
}

} // namespace

DecodeResult decodeHdPhoto(const QByteArray& bytes, int maxEdge)
{
    if (bytes.size() > limits::MaxInMemoryBytes)
        return failed("hdphoto", QStringLiteral("HD Photo too large to read into memory"));
    // The bytes, in a memory file the helper maps as its stdin.
    UniqueFd input(::memfd_create("glimmerly-hdphoto-input", MFD_CLOEXEC));
    if (input.get() < 0 || !writeAll(input.get(), bytes.constData(), bytes.size()))
        return failed("hdphoto", systemError("memory file"));
    return fromHelper(input.get(), maxEdge);
}

DecodeResult decodeHdPhotoFile(int fd, int maxEdge)
{
    return fromHelper(fd, maxEdge);
}

} // namespace imaging::detail
