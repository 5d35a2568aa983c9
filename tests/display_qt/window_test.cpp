// Top-level windows: frame, icons, input reported to the window system, paint.
#include "driver_fixture.h"
#include "program_name.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace display::qt::testing {
namespace {

using Kind = Event::Kind;

// An icon of one colour.
struct SolidIcon {
    // The image points into the vector's buffer, so it can be used just as long as this object
    // lives and pixels is not resized; the image in a copied SolidIcon would still point at the
    // first one's buffer. A size of 16 gives 256 equal pixels in the form 0xAARRGGBB, so
    // 0xFFFF0000 is opaque red.
    SolidIcon(int size, std::uint32_t argb) : pixels(static_cast<std::size_t>(size * size), argb) {
        image = {size, size, pixels.data()};
    }
    std::vector<std::uint32_t> pixels;
    IconImage image;
};

class DisplayQtWindow : public DriverTest {};

TEST_F(DisplayQtWindow, DialogHasItsCaptionAFixedSizeAndTheButtonsOfItsStyles) {
    struct Case {
        bool minimizeBox;  // WS_MINIMIZEBOX
    };
    for (const Case each : {Case{false}, Case{true}}) {
        SCOPED_TRACE(each.minimizeBox ? "with a minimise box" : "without a minimise box");
        CreateDialog(true, each.minimizeBox);
        // Looked up again in this round, because the widget of the round before went with its
        // DestroyWindow.
        QWidget* dialog = WidgetOf<QWidget>(kDialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Velmora");
        // Qt's size() leaves out the frame that the window manager adds, so the bounds are
        // compared with the client area. Equal minimum and maximum sizes are what keep the user
        // from resizing it.
        EXPECT_EQ(dialog->size(), QSize(kDialogBounds.Width(), kDialogBounds.Height()));
        EXPECT_EQ(dialog->minimumSize(), dialog->size()) << "not resizable";
        EXPECT_EQ(dialog->maximumSize(), dialog->size()) << "not resizable";
        // Never moved, so the window manager places it (Qt asks for no position).
        EXPECT_FALSE(dialog->testAttribute(Qt::WA_Moved));
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), each.minimizeBox);
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        // The next round, and the caption check after the loop, create a window under the same id,
        // so this one has to go first.
        driver->DestroyWindow(kDialog);
    }

    CreateDialog(true);
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    // The bytes C3 BC are one character, ü, and E2 80 93 are one dash. Read as Latin-1 they would
    // become two and three characters, and the title would differ.
    driver->SetCaption(kDialog, "Verlauf \xC3\xBC\xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC");  // UTF-8
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(u8"Verlauf ü– 日本"));
}

TEST_F(DisplayQtWindow, AssistiveTechnologiesSeeADialogAndAListNamedByTheCaption) {
    struct Case {
        bool modalFrame;
        QAccessible::Role role;
    };
    for (const Case each : {Case{true, QAccessible::Dialog}, Case{false, QAccessible::Window}}) {
        SCOPED_TRACE(each.modalFrame ? "modal frame" : "no modal frame");
        WindowDesc desc;
        desc.kind = WindowKind::TopLevel;
        desc.caption = "History of pages";
        desc.bounds = kDialogBounds;
        desc.hasCaption = true;
        // The two rounds differ in this flag alone, so it is what decides between the roles Dialog
        // and Window.
        desc.modalFrame = each.modalFrame;
        driver->CreateWindow(kDialog, desc, nullptr);
        CreateList();
        // Qt owns the interface it returns, so the test does not delete it. It belongs to the
        // widget and must not be used after the DestroyWindow calls below.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf<QWidget>(kDialog));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->role(), each.role);
        EXPECT_EQ(window->text(QAccessible::Name), "History of pages");
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(WidgetOf<QWidget>(kList));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::Table);
        EXPECT_EQ(list->text(QAccessible::Name), "History of pages");

        // The same two interfaces are asked again after the change. A name stored when the list
        // was created would still be the old caption here.
        driver->SetCaption(kDialog, "Another caption");
        EXPECT_EQ(window->text(QAccessible::Name), "Another caption");
        EXPECT_EQ(list->text(QAccessible::Name), "Another caption") << "the list's name follows the caption";
        driver->DestroyWindow(kList);
        driver->DestroyWindow(kDialog);
    }
}

TEST_F(DisplayQtWindow, IconsComeFromBothSlotsAndKeepTheirPixels) {
    CreateDialog(true);
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    {
        // Both icons die at the end of this block, before the window's icon is read. Freed memory
        // can still hold the old colours, so the big one is also overwritten with zeros: a shared
        // buffer would then show 0 instead of red.
        SolidIcon big(32, 0xFFFF0000);
        SolidIcon small(16, 0xFF0000FF);
        driver->SetIcon(kDialog, IconSlot::Big, &big.image);
        driver->SetIcon(kDialog, IconSlot::Small, &small.image);
        big.pixels.assign(big.pixels.size(), 0);  // the window has its own copy
    }
    const QIcon icon = dialog->windowIcon();
    // The comparison includes the order: 16 comes before 32 although the big slot was filled
    // first.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    EXPECT_EQ(icon.pixmap(32, 32).toImage().pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixel(5, 5), 0xFF0000FFu);

    // A null image empties its own slot and leaves the other as it was; the window's icon becomes
    // null once both slots are empty.
    driver->SetIcon(kDialog, IconSlot::Small, nullptr);
    EXPECT_EQ(dialog->windowIcon().availableSizes(), (QList<QSize>{QSize(32, 32)}));
    driver->SetIcon(kDialog, IconSlot::Big, nullptr);
    EXPECT_TRUE(dialog->windowIcon().isNull());
}

TEST_F(DisplayQtWindow, IconGetsTheOtherSizesOfTheInstalledApplicationIcon) {
    // An icon theme holding the application's icon in three sizes, one of
    // them the size the program gives.
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QDir hicolor(themes.filePath("hicolor"));
    ASSERT_TRUE(hicolor.mkpath("."));
    QFile index(hicolor.filePath("index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Qt finds the theme's images through this index: a folder missing from Directories would not
    // be searched. Fixed means that a folder serves its stated size and is not scaled to others.
    index.write(
        "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,48x48/apps,256x256/apps\n\n"
        "[32x32/apps]\nSize=32\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
        "[256x256/apps]\nSize=256\nType=Fixed\n");
    // QFile buffers what is written, so closing puts the index on disk before Qt looks the theme
    // up.
    index.close();
    for (int size : {32, 48, 256}) {
        const QString folder = QString("%1x%1/apps").arg(size);
        ASSERT_TRUE(hicolor.mkpath(folder));
        QImage image(size, size, QImage::Format_ARGB32);
        // Green marks the theme's images and red the program's, so a pixel tells which source an
        // icon size came from.
        image.fill(0xFF00FF00);
        ASSERT_TRUE(image.save(hicolor.filePath(folder + "/" TEST_APP_ID ".png")));
    }

    CreateDialog(true);
    EXPECT_EQ(QGuiApplication::desktopFileName(), TEST_APP_ID) << "the windows carry the application id";
    // The search paths and the theme name hold for the whole process. They are saved here and put
    // back as soon as the icon is fetched, ahead of the checks, so that a failing check cannot
    // leave the temporary theme to later tests.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName("hicolor");
    SolidIcon program(32, 0xFFFF0000);
    driver->SetIcon(kDialog, IconSlot::Big, &program.image);
    const QIcon icon = WidgetOf<QWidget>(kDialog)->windowIcon();
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);

    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{QSize(32, 32), QSize(48, 48), QSize(256, 256)}));
    // Size 32 exists in both sources, and red shows that the program's image wins. Size 256 exists
    // in the theme alone, so it is green.
    EXPECT_EQ(icon.pixmap(32, 32).toImage().pixel(5, 5), 0xFFFF0000u) << "the program's own image at its size";
    EXPECT_EQ(icon.pixmap(256, 256).toImage().pixel(5, 5), 0xFF00FF00u);
}

TEST_F(DisplayQtWindow, CloseButtonAsksTheWindowSystemAndTheWindowStays) {
    CreateDialog(true);
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    // What the window manager's close button does, through Qt's platform layer.
    dialog->windowHandle()->close();
    ProcessEvents();
    const std::vector<Event> closes = sink.Of(Kind::Close);
    // The request is reported once and the window stays up, because nothing in this test answers
    // the event with DestroyWindow.
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].window, kDialog);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DisplayQtWindow, WindowDestroyedFromItsOwnCloseHandlerGoesAfterTheHandler) {
    CreateDialog(true);
    CreateList();
    // A QPointer turns null when its widget is deleted, which lets the test tell a window that is
    // gone from one that is merely hidden and no longer known by its id.
    QPointer<QWidget> dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    sink.onEvent = [&](const Event& event) {
        if (event.kind == Kind::Close) {
            driver->DestroyWindow(kList);
            driver->DestroyWindow(kDialog);
        }
    };
    // The handler runs inside close(), before any ProcessEvents. On return the id is already free
    // and the widget hidden, but the object still exists, since deleting it under its own event
    // handler would leave Qt working on freed memory. The next ProcessEvents deletes it.
    dialog->windowHandle()->close();
    EXPECT_EQ(FindWidget(kDialog), nullptr);
    ASSERT_FALSE(dialog.isNull()) << "still inside its close event";
    EXPECT_FALSE(dialog->isVisible());
    ProcessEvents();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(DisplayQtWindow, ModalLoopWaitDeliversTheNextInput) {
    CreateDialog(true);
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    // The dialog is the timer's context object, so the call is dropped if the dialog is deleted
    // first.
    QTimer::singleShot(20, dialog, [dialog] { dialog->windowHandle()->close(); });
    // A wait may return for some other event before the 20 ms are over, so the loop goes by the
    // recorded close and not by the number of waits.
    while (sink.Of(Kind::Close).empty()) {
        driver->ProcessEvents(true);
    }
    EXPECT_EQ(sink.Of(Kind::Close).size(), 1u);
}

TEST_F(DisplayQtWindow, EscapeAndEnterReachTheDialogAsVirtualKeys) {
    struct Case {
        Qt::Key key;
        Key reported;
    };
    // The main Return key and the keypad's Enter are two keys to Qt but are reported as the same
    // one.
    const Case cases[] = {{Qt::Key_Escape, Key::Escape}, {Qt::Key_Return, Key::Return}, {Qt::Key_Enter, Key::Return}};
    CreateDialog(true);
    CreateList();
    InsertRowsAtTop(3);
    ProcessEvents();
    auto* list = WidgetOf<QTableView>(kList);
    ASSERT_NE(list, nullptr);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.key);
        sink.events.clear();
        // Pressed in the list, which has the focus, as a user would.
        QTest::keyClick(list, each.key);
        const std::vector<Event> keys = sink.Of(Kind::KeyDown);
        ASSERT_EQ(keys.size(), 1u);
        // The key went to the list's widget, yet the event names the dialog. A click is a press
        // and a release, and one KeyDown comes of it.
        EXPECT_EQ(keys[0].window, kDialog);
        EXPECT_EQ(keys[0].key, each.reported);
    }
    sink.events.clear();
    QTest::keyClick(list, Qt::Key_A);
    EXPECT_TRUE(sink.Of(Kind::KeyDown).empty()) << "other keys stay with the list";
}

TEST_F(DisplayQtWindow, MinimiseAndRestoreByTheUserAreReportedButNotTheWindowSystemsOwn) {
    CreateDialog(true);
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    // What the window manager does, through Qt's platform layer.
    dialog->windowHandle()->setWindowStates(Qt::WindowMinimized);
    ProcessEvents();
    dialog->windowHandle()->setWindowStates(Qt::WindowNoState);
    ProcessEvents();
    const std::vector<Event> states = sink.Of(Kind::ShowState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].window, kDialog);
    EXPECT_EQ(states[0].state, ShowState::Minimized);
    EXPECT_EQ(states[1].state, ShowState::Normal);

    // From here the changes come through the driver itself. The log is emptied first, so the last
    // check covers the minimise, the restore and the hide together.
    sink.events.clear();
    driver->SetShowState(kDialog, ShowState::Minimized);
    ProcessEvents();
    EXPECT_TRUE(dialog->isMinimized());
    driver->SetShowState(kDialog, ShowState::Normal);
    ProcessEvents();
    EXPECT_FALSE(dialog->isMinimized());
    driver->SetShowState(kDialog, ShowState::Hidden);
    // Hiding takes effect within the call: no events are processed before this check.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(sink.Of(Kind::ShowState).empty());
}

TEST_F(DisplayQtWindow, PaintAsksTheWindowSystemWhichMayDrawAnIcon) {
    CreateDialog(true);
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    SolidIcon icon(32, 0xFF00C000);
    sink.onEvent = [&](const Event& event) {
        if (event.kind == Kind::Paint) {
            driver->DrawIcon(kDialog, 100, 50, icon.image);
        }
    };
    // grab() paints the widget into an image before it returns, so the handler above draws during
    // this call.
    const QImage painted = dialog->grab().toImage();
    ASSERT_FALSE(sink.Of(Kind::Paint).empty());
    EXPECT_EQ(sink.Of(Kind::Paint)[0].window, kDialog);
    EXPECT_EQ(painted.pixel(100, 50), 0xFF00C000u);
    // An icon of 32 pixels at (100, 50) covers x from 100 to 131 and y from 50 to 81. This is its
    // last pixel; (132, 82) and (99, 49) lie just outside opposite corners. Image and window
    // coordinates agree at a device pixel ratio of 1.
    EXPECT_EQ(painted.pixel(131, 81), 0xFF00C000u);
    EXPECT_NE(painted.pixel(132, 82), 0xFF00C000u);
    EXPECT_NE(painted.pixel(99, 49), 0xFF00C000u);

    // Outside a paint there is nothing to draw on.
    driver->DrawIcon(kDialog, 0, 0, icon.image);
}

TEST_F(DisplayQtWindow, ExceptionFromTheWindowSystemStopsAtTheDriver) {
    CreateDialog(true);
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    sink.onEvent = [](const Event& event) {
        if (event.kind == Kind::KeyDown) {
            throw std::runtime_error("no handler for this key");
        }
    };
    const std::string programName = base::ProgramName();
    base::SetProgramName("probe-program");  // the line begins with the program's name
    ::testing::internal::CaptureStderr();
    // Qt does not support exceptions thrown through its event delivery, so the driver has to catch
    // this one and turn it into the line checked below.
    EXPECT_NO_THROW(QTest::keyClick(dialog, Qt::Key_Escape));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    base::SetProgramName(programName);
    EXPECT_EQ(printed, "probe-program: exception in a key press: no handler for this key\n");
    // The sink records an event before it calls onEvent, so the key is counted although the
    // handler threw.
    EXPECT_EQ(sink.Of(Kind::KeyDown).size(), 1u);
}

TEST_F(DisplayQtWindow, DialogFontUnitsComeFromTheNearestFont) {
    const FontUnits dialogFont = driver->DialogFontUnits("MS Sans Serif", 8);
    EXPECT_NE(QApplication::instance(), nullptr) << "a font query starts Qt";
    // The desktop's sans-serif font stands in for every Windows dialog face.
    for (const char* face : {"MS Shell Dlg", "ms sans serif", "Microsoft Sans Serif"}) {
        const FontUnits units = driver->DialogFontUnits(face, 8);
        EXPECT_EQ(units.cx, dialogFont.cx) << face;
        EXPECT_EQ(units.cy, dialogFont.cy) << face;
    }
    // The bounds are loose because the measures depend on the fonts of the machine.
    EXPECT_GE(dialogFont.cx, 4);
    EXPECT_GT(dialogFont.cy, dialogFont.cx);
    EXPECT_LE(dialogFont.cy, 20);

    // Each size is compared with the one before it: 12 points with 8, then 20 with 12.
    FontUnits previous = dialogFont;
    for (int pointSize : {12, 20}) {
        const FontUnits larger = driver->DialogFontUnits("MS Sans Serif", pointSize);
        EXPECT_GT(larger.cx, previous.cx) << pointSize;
        EXPECT_GT(larger.cy, previous.cy) << pointSize;
        previous = larger;
    }
    const FontUnits unknown = driver->DialogFontUnits("No Such Face", 8);
    EXPECT_GT(unknown.cx, 0);
    EXPECT_GT(unknown.cy, 0);
}

TEST_F(DisplayQtWindow, DialogAndItsControlsUseTheFontItWasMeasuredWith) {
    const FontUnits units = driver->DialogFontUnits("MS Shell Dlg", 8);
    CreateDialog(true);
    CreateList();
    QWidget* dialog = WidgetOf<QWidget>(kDialog);
    ASSERT_NE(dialog, nullptr);
    const QFontMetrics metrics(dialog->font());
    // The units were measured before the dialog existed. Its font must give the same width and
    // height, or a layout computed from the units would not fit the text drawn.
    EXPECT_EQ(metrics.averageCharWidth(), units.cx);
    EXPECT_EQ(metrics.height(), units.cy);
    EXPECT_EQ(WidgetOf<QWidget>(kList)->font(), dialog->font());
}

}  // namespace
}  // namespace display::qt::testing
