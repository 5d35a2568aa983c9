#include "qt_startup.h"

#include "program_name.h"
#include "stderr_line.h"

#include <QApplication>
#include <QByteArray>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace display::qt {
namespace {

// QApplication keeps references to its argc and argv for its whole life. Its
// argv[0] is the program's name, which Qt takes for the application's.
int g_argc = 1;
std::string g_programName;
char* g_argv[] = {nullptr, nullptr};

[[noreturn]] void ExitWithoutWindow(const std::string& reason) {
    base::WriteStderrLine({"cannot open a window: ", reason});
    // Nothing of Qt's half-made state may run its destructors.
    std::_Exit(1);
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt's platforms that show windows on an X11 or Wayland server. An empty name
// is Qt's default here, which is one of them; the others (offscreen, minimal,
// vnc, linuxfb, eglfs) need no server.
bool NeedsDisplayServer(std::string_view platform) {
    return platform.empty() || platform == "xcb" || platform.starts_with("wayland");
}

// Why Qt cannot start, if that is known before trying: QT_QPA_PLATFORM asks
// only for platforms that need a display server, and none is named.
// QT_QPA_PLATFORM is a ';'-separated list of fallbacks, each "name:options".
bool DisplayServerMissing() {
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    std::string_view platforms = requested != nullptr ? requested : "";
    for (;;) {
        const std::size_t end = platforms.find(';');
        const std::string_view entry = platforms.substr(0, end);
        if (!NeedsDisplayServer(entry.substr(0, entry.find(':')))) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        platforms.remove_prefix(end + 1);
    }
    return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

// Where no session bus is there (DBUS_SESSION_BUS_ADDRESS unset, and no
// socket of this user's at $XDG_RUNTIME_DIR/bus, where D-Bus looks next),
// D-Bus would autolaunch one for Qt's first connection: a dbus-daemon that
// outlives the program, and its address written under ~/.dbus. An address
// that refuses at once leaves Qt without a bus, as the session is.
void KeepDbusFromLaunchingABus() {
    if (IsSet("DBUS_SESSION_BUS_ADDRESS")) {
        return;
    }
    if (IsSet("XDG_RUNTIME_DIR")) {
        const std::string userBus = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
        struct stat info = {};
        if (stat(userBus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid()) {
            return;
        }
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);  // not a socket: connecting fails
}

// The threads Qt starts for a window and waits on: its display connection's
// reader, its D-Bus connection and the two threads of the pool it paints
// with (see kPaintThreads), four on X11 with Qt 6.4; twice that, for a
// platform that reads its display on more threads. Qt waits forever for
// work it gave a thread that could not start.
constexpr std::size_t kThreadsQtNeeds = 8;

// Whether `count` more threads can run at once now: they are started, each
// held until all have started, and ended. With `allocating`, each first
// makes an allocation of its own, as a thread of Qt's does when it starts:
// under a limit on memory, a new thread's first allocation may find no room
// where its start did, and inside Qt that failure ends the process. False
// when one could not start, or not allocate.
bool ThreadsCanStart(std::size_t count, bool allocating) {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t arrived = 0;
    bool allAllocated = true;
    bool released = false;
    const auto held = [&] {
        // Called, not a new-expression, so that the compiler keeps it.
        void* const first = allocating ? ::operator new(64, std::nothrow) : nullptr;
        std::unique_lock guard(lock);
        if (allocating && first == nullptr) allAllocated = false;
        ++arrived;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
        guard.unlock();
        ::operator delete(first);
    };
    std::vector<std::thread> threads;
    bool allStarted = true;
    try {
        threads.reserve(count);
        while (threads.size() < count) {
            threads.emplace_back(held);
        }
    } catch (const std::system_error&) {
        allStarted = false;
    } catch (const std::bad_alloc&) {
        allStarted = false;
    }
    bool result = false;
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return arrived == threads.size(); });
        result = allStarted && allAllocated;
        released = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return result;
}

// A thread that cannot start says only that it could not (EAGAIN): the limit
// on processes, or, where the user set one, the limit on memory, which a
// thread's stack counts against.
[[noreturn]] void ExitForTooFewThreads() {
    rlimit memory = {};
    const bool memoryLimited = getrlimit(RLIMIT_AS, &memory) == 0 && memory.rlim_cur != RLIM_INFINITY;
    ExitWithoutWindow(memoryLimited ? "too few threads left to start one (the limit on processes, ulimit -u, "
                                      "or on memory, ulimit -v, is reached)"
                                    : "too few threads left to start one (the limit on processes, ulimit -u, "
                                      "is reached)");
}

// Qt paints large areas on threads of a pool that it starts when it first
// needs them and ends after 30 s without work. A thread started later, once
// the history has used up a limit on memory, can fail its first allocation
// inside Qt, which then ends the process. So no such thread is started late:
// Qt's own pool for painting, where it has one, is turned off (painting then
// stays on the window's thread), and where Qt paints with its global pool,
// that pool's threads are started now and kept, and no more are added.
constexpr int kPaintThreads = 2;

void TurnOffQtsOwnPaintPool() {
    if (!qEnvironmentVariableIsSet("QT_NO_GUI_THREADPOOL")) qputenv("QT_NO_GUI_THREADPOOL", "1");
}

// False when the threads could not all start, or not make their first
// allocation (checked first, on threads of our own, as Qt's would end the
// process).
bool StartAndKeepTheGlobalPoolsThreads() {
    if (!ThreadsCanStart(kPaintThreads, true)) return false;
    QThreadPool* const pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(kPaintThreads);
    // Each task waits until all have started, so that each has a thread of
    // its own. Static: a task that starts after a failure has returned, and
    // the process is ending, still finds them.
    static QSemaphore started;
    static QSemaphore released;
    for (int i = 0; i < kPaintThreads; ++i) {
        pool->start([] {
            started.release();
            released.acquire();
        });
    }
    const bool allStarted = started.tryAcquire(kPaintThreads, 10000);
    released.release(kPaintThreads);
    return allStarted;
}

// While QApplication is being made, Qt's messages are held back: if its
// platform plugin fails, Qt reports a few lines and aborts; we print one line
// and exit instead. If it starts, the held messages go out as usual.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage>* g_heldMessages = nullptr;

QString FirstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The first warning says what went wrong ("could not connect to
        // display :1"); Qt's fatal message only says that it gave up.
        QString reason = FirstLine(text);
        for (const HeldMessage& held : *g_heldMessages) {
            if (held.type == QtWarningMsg || held.type == QtCriticalMsg) {
                reason = FirstLine(held.text);
                break;
            }
        }
        ExitWithoutWindow(reason.toStdString());
    }
    g_heldMessages->push_back({type, QByteArray(context.category), text});
}

void WriteQtMessage(QtMsgType /*type*/, const QMessageLogContext& /*context*/, const QString& text) {
    base::WriteStderrLine({text.toStdString()});
}

}  // namespace

std::unique_ptr<QApplication> StartQt() {
    if (DisplayServerMissing()) {
        ExitWithoutWindow("no display (DISPLAY is not set)");
    }

    // QApplication calls setlocale(LC_ALL, "") (and makes LC_CTYPE UTF-8).
    // The process start-up has already chosen the locale the program runs in
    // (LC_CTYPE UTF-8 for the code page, everything else "C"), so every
    // category, LC_CTYPE included, goes back to what it was: dates, numbers
    // and collation do not follow LANG, and Qt, whose 8-bit conversions are
    // UTF-8 in any locale, does not need it.
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);

    KeepDbusFromLaunchingABus();
    if (!ThreadsCanStart(kThreadsQtNeeds, false)) ExitForTooFewThreads();
    TurnOffQtsOwnPaintPool();

    std::vector<HeldMessage> held;
    g_heldMessages = &held;
    qInstallMessageHandler(HoldStartupMessage);
    g_programName = base::ProgramName();
    g_argv[0] = g_programName.data();
    auto app = std::make_unique<QApplication>(g_argc, g_argv);
    // Qt's messages name files, fonts and other things from outside: from
    // now on they go to stderr as the platform's own lines do, escaped.
    qInstallMessageHandler(WriteQtMessage);
    g_heldMessages = nullptr;

    std::setlocale(LC_ALL, localeBefore.c_str());
    if (!StartAndKeepTheGlobalPoolsThreads()) ExitForTooFewThreads();

    for (const HeldMessage& message : held) {
        const char* category = message.category.isEmpty() ? nullptr : message.category.constData();
        const QMessageLogContext context(nullptr, 0, nullptr, category);
        WriteQtMessage(message.type, context, message.text);
    }

    // The window system decides when windows close and when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // The name of the desktop entry, by which a Wayland compositor (the app
    // id) and the window's icon find the application's name and icon.
    if (!base::ApplicationId().empty()) {
        QGuiApplication::setDesktopFileName(QString::fromStdString(base::ApplicationId()));
    }
    return app;
}

}  // namespace display::qt
