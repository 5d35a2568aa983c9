// Message boxes: modal Qt boxes answering with the button pressed.
#include "driver_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace display::qt::testing {
namespace {

using Buttons = MessageBoxButtons;
using Icon = MessageBoxIcon;
using Answer = MessageBoxAnswer;

// What a user saw in the box, and the answer given.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

// MessageBox blocks until the box is answered, so each test arranges its answer beforehand through
// a timer that fires while the box is running its event loop.
class DisplayQtMessageBox : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        driver->DialogFontUnits("MS Sans Serif", 8);  // starts Qt, which the test's timers need
    }

    // Shows the box and, once it is up, lets `answer` press something in it.
    Answer Show(MessageBoxRequest request, const std::function<void(QMessageBox*)>& answer, Seen& seen) {
        auto* poll = new QTimer;
        // The lambda borrows `seen` and `answer` by reference, which holds because Show stays on
        // the stack until the box has closed.
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // An early tick may find no modal box, or one not yet on screen; the timer keeps
            // running and looks again 10 ms later.
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // Stopped before answering, so that a later tick cannot press something a second time.
            poll->stop();
            // Read before the answer, because pressing a button closes the box.
            seen = {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size()),
                    box->isModal()};
            answer(box);
        });
        poll->start(10);
        // Text and caption are set here for every request, so the cases leave them out. The line
        // break and the tags must come back unchanged in `seen.text`.
        request.text = "History could not be read.\n<b>not bold</b>";
        request.caption = "Velmora";
        const Answer result = driver->MessageBox(request);
        // Deleted here and not in the lambda, which runs from this timer's own signal.
        delete poll;
        return result;
    }
};

std::function<void(QMessageBox*)> Click(QMessageBox::StandardButton button) {
    return [button](QMessageBox* box) { QTest::mouseClick(box->button(button), Qt::LeftButton); };
}

// Finds a button by its visible text, ignoring the mnemonic mark: "&Continue" matches "Continue".
// The label must match a button, since the poll has already stopped and will not try again.
std::function<void(QMessageBox*)> ClickLabelled(const QString& label) {
    return [label](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == label) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    };
}

// Sends the key to the box itself, not to a button, so the box's own default and escape handling
// picks the answer.
std::function<void(QMessageBox*)> Press(Qt::Key key) {
    return [key](QMessageBox* box) { QTest::keyClick(box, key); };
}

TEST_F(DisplayQtMessageBox, ButtonsIconsAndAnswers) {
    struct Case {
        const char* what;
        MessageBoxRequest request;
        std::function<void(QMessageBox*)> answer;
        Answer expectedAnswer;
        int buttons;
        QMessageBox::Icon icon;
    };
    // An empty request expects a single OK button and no icon. With YesNo and the second button as
    // default, Return must press No, giving Answer::No with 2 buttons counted.
    const Case cases[] = {
        {"OK", {.icon = Icon::Error}, Click(QMessageBox::Ok), Answer::Ok, 1, QMessageBox::Critical},
        {"OK by Escape", {}, Press(Qt::Key_Escape), Answer::Ok, 1, QMessageBox::NoIcon},
        {"Cancel",
         {.buttons = Buttons::OkCancel, .icon = Icon::Question},
         Click(QMessageBox::Cancel),
         Answer::Cancel,
         2,
         QMessageBox::Question},
        {"Yes",
         {.buttons = Buttons::YesNo, .icon = Icon::Warning},
         Click(QMessageBox::Yes),
         Answer::Yes,
         2,
         QMessageBox::Warning},
        {"No",
         {.buttons = Buttons::YesNo, .icon = Icon::Information},
         Click(QMessageBox::No),
         Answer::No,
         2,
         QMessageBox::Information},
        {"Enter on the second button",
         {.buttons = Buttons::YesNo, .defaultButton = MessageBoxDefault::Second},
         Press(Qt::Key_Return),
         Answer::No,
         2,
         QMessageBox::NoIcon},
        {"Cancel by Escape",
         {.buttons = Buttons::YesNoCancel},
         Press(Qt::Key_Escape),
         Answer::Cancel,
         3,
         QMessageBox::NoIcon},
        {"Continue",
         {.buttons = Buttons::CancelTryContinue},
         ClickLabelled("Continue"),
         Answer::Continue,
         3,
         QMessageBox::NoIcon},
    };
    for (const Case& each : cases) {
        // Names the failing case, as all of them share the same expectations.
        SCOPED_TRACE(each.what);
        Seen seen;
        EXPECT_EQ(Show(each.request, each.answer, seen), each.expectedAnswer);
        EXPECT_EQ(seen.title, "Velmora");
        EXPECT_EQ(seen.text, "History could not be read.\n<b>not bold</b>");
        EXPECT_EQ(seen.icon, each.icon);
        EXPECT_EQ(seen.buttons, each.buttons);
        EXPECT_TRUE(seen.modal);
    }
}

TEST_F(DisplayQtMessageBox, BoxOverTheDialogIsItsChild) {
    CreateDialog(true);
    QWidget* shownOver = nullptr;
    // Scheduled before MessageBox is called, since nothing after that call runs until the box is
    // answered.
    QTimer::singleShot(10, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        // The parent is noted before Return closes the box, and compared once the call has
        // returned.
        shownOver = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(driver->MessageBox({kDialog, "Saved.", "Velmora"}), Answer::Ok);
    EXPECT_EQ(shownOver, WidgetOf<QWidget>(kDialog));
}

}  // namespace
}  // namespace display::qt::testing
