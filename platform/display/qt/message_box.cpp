#include "message_box.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <span>
#include <vector>

namespace display::qt {
namespace {

// The window system's button answers (ID*).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
constexpr int kIdTryAgain = 10;
constexpr int kIdContinue = 11;

// The parts of a message-box type (MB_*).
constexpr unsigned kButtonsMask = 0x0000000F;
constexpr unsigned kIconMask = 0x000000F0;
constexpr unsigned kDefaultButtonMask = 0x00000F00;
constexpr unsigned kDefaultButtonShift = 8;

constexpr unsigned kIconError = 0x10;
constexpr unsigned kIconQuestion = 0x20;
constexpr unsigned kIconWarning = 0x30;
constexpr unsigned kIconInformation = 0x40;

// One button: Qt's standard button, or a label of our own where Qt has none.
struct BoxButton {
    QMessageBox::StandardButton standard;
    const char* label;
    int id;
};

constexpr BoxButton kOk{QMessageBox::Ok, nullptr, kIdOk};
constexpr BoxButton kCancel{QMessageBox::Cancel, nullptr, kIdCancel};
constexpr BoxButton kAbort{QMessageBox::Abort, nullptr, kIdAbort};
constexpr BoxButton kRetry{QMessageBox::Retry, nullptr, kIdRetry};
constexpr BoxButton kIgnore{QMessageBox::Ignore, nullptr, kIdIgnore};
constexpr BoxButton kYes{QMessageBox::Yes, nullptr, kIdYes};
constexpr BoxButton kNo{QMessageBox::No, nullptr, kIdNo};
constexpr BoxButton kTryAgain{QMessageBox::NoButton, "&Try Again", kIdTryAgain};
constexpr BoxButton kContinue{QMessageBox::NoButton, "&Continue", kIdContinue};

// The button sets by MB_* value, in the window system's order:
// MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO,
// MB_RETRYCANCEL, MB_CANCELTRYCONTINUE. Any other value gives OK.
constexpr BoxButton kOkSet[] = {kOk};
constexpr BoxButton kOkCancelSet[] = {kOk, kCancel};
constexpr BoxButton kAbortRetryIgnoreSet[] = {kAbort, kRetry, kIgnore};
constexpr BoxButton kYesNoCancelSet[] = {kYes, kNo, kCancel};
constexpr BoxButton kYesNoSet[] = {kYes, kNo};
constexpr BoxButton kRetryCancelSet[] = {kRetry, kCancel};
constexpr BoxButton kCancelTryContinueSet[] = {kCancel, kTryAgain, kContinue};
constexpr std::span<const BoxButton> kButtonSets[] = {
    kOkSet, kOkCancelSet, kAbortRetryIgnoreSet, kYesNoCancelSet, kYesNoSet, kRetryCancelSet, kCancelTryContinueSet,
};

std::span<const BoxButton> ButtonsOf(unsigned type) {
    const unsigned set = type & kButtonsMask;
    return set < std::size(kButtonSets) ? kButtonSets[set] : kButtonSets[0];
}

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & kIconMask) {
        case kIconError:
            return QMessageBox::Critical;
        case kIconQuestion:
            return QMessageBox::Question;
        case kIconWarning:
            return QMessageBox::Warning;
        case kIconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int ShowMessageBox(QWidget* owner, const MessageBoxRequest& request) {
    // On the heap: the owner may be deleted while the box waits, and takes
    // its children with it.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setWindowTitle(FromUtf8(request.caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(FromUtf8(request.text));
    box->setIcon(IconOf(request.type));

    struct Added {
        QPushButton* button;
        int id;
    };
    std::vector<Added> added;
    for (const BoxButton& choice : ButtonsOf(request.type)) {
        QPushButton* button = choice.standard != QMessageBox::NoButton
                                  ? box->addButton(choice.standard)
                                  : box->addButton(QString::fromUtf8(choice.label), QMessageBox::AcceptRole);
        added.push_back({button, choice.id});
    }
    const std::size_t defaultIndex = (request.type & kDefaultButtonMask) >> kDefaultButtonShift;
    if (defaultIndex < added.size()) {
        box->setDefaultButton(added[defaultIndex].button);
    }

    box->exec();

    // Escape and the close button press the button Qt picks for them (Cancel,
    // else the only button, else No). Should the box end without any button,
    // the answer is Cancel where there is one, else the first button.
    int answer = added.front().id;
    for (const Added& each : added) {
        if (each.id == kIdCancel) {
            answer = kIdCancel;
        }
    }
    if (box) {
        for (const Added& each : added) {
            if (box->clickedButton() == each.button) {
                answer = each.id;
            }
        }
        delete box;
    }
    return answer;
}

}  // namespace display::qt
