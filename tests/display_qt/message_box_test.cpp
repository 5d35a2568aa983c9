// Message boxes: modal Qt boxes answering with the window system's ID* values.
#include "driver_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace display::qt::testing {
namespace {

// MB_* and ID* values of the window system.
constexpr unsigned kOk = 0x0, kOkCancel = 0x1, kYesNoCancel = 0x3, kYesNo = 0x4, kCancelTryContinue = 0x6;
constexpr unsigned kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30, kIconInformation = 0x40;
constexpr unsigned kDefaultButton2 = 0x100;
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7, kIdContinue = 11;

// What a user saw in the box, and the answer given.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

class DisplayQtMessageBox : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        driver->DialogFontUnits("MS Sans Serif", 8);  // starts Qt, which the test's timers need
    }

    // Shows the box and, once it is up, lets `answer` press something in it.
    int Show(unsigned type, const std::function<void(QMessageBox*)>& answer, Seen& seen) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            poll->stop();
            seen = {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size()),
                    box->isModal()};
            answer(box);
        });
        poll->start(10);
        const int result = driver->MessageBox({0, "History could not be read.\n<b>not bold</b>", "Velmora", type});
        delete poll;
        return result;
    }
};

std::function<void(QMessageBox*)> Click(QMessageBox::StandardButton button) {
    return [button](QMessageBox* box) { QTest::mouseClick(box->button(button), Qt::LeftButton); };
}

std::function<void(QMessageBox*)> ClickLabelled(const QString& label) {
    return [label](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == label) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    };
}

std::function<void(QMessageBox*)> Press(Qt::Key key) {
    return [key](QMessageBox* box) { QTest::keyClick(box, key); };
}

TEST_F(DisplayQtMessageBox, ButtonsIconsAndAnswers) {
    struct Case {
        const char* what;
        unsigned type;
        std::function<void(QMessageBox*)> answer;
        int expectedAnswer;
        int buttons;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"OK", kOk | kIconError, Click(QMessageBox::Ok), kIdOk, 1, QMessageBox::Critical},
        {"OK by Escape", kOk, Press(Qt::Key_Escape), kIdOk, 1, QMessageBox::NoIcon},
        {"Cancel", kOkCancel | kIconQuestion, Click(QMessageBox::Cancel), kIdCancel, 2, QMessageBox::Question},
        {"Yes", kYesNo | kIconWarning, Click(QMessageBox::Yes), kIdYes, 2, QMessageBox::Warning},
        {"No", kYesNo | kIconInformation, Click(QMessageBox::No), kIdNo, 2, QMessageBox::Information},
        {"Enter on the second button", kYesNo | kDefaultButton2, Press(Qt::Key_Return), kIdNo, 2,
         QMessageBox::NoIcon},
        {"Cancel by Escape", kYesNoCancel, Press(Qt::Key_Escape), kIdCancel, 3, QMessageBox::NoIcon},
        {"Continue", kCancelTryContinue, ClickLabelled("Continue"), kIdContinue, 3, QMessageBox::NoIcon},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        Seen seen;
        EXPECT_EQ(Show(each.type, each.answer, seen), each.expectedAnswer);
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
    QTimer::singleShot(10, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        shownOver = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(driver->MessageBox({kDialog, "Saved.", "Velmora", kOk}), kIdOk);
    EXPECT_EQ(shownOver, WidgetOf<QWidget>(kDialog));
}

}  // namespace
}  // namespace display::qt::testing
