#include "message_box.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <optional>
#include <span>
#include <vector>

namespace display::qt {
namespace {

// One button: Qt's standard button, or a label of our own where Qt has none.
struct BoxButton {
    QMessageBox::StandardButton standard;
    const char* label;
    MessageBoxAnswer answer;
};

constexpr BoxButton kOk{QMessageBox::Ok, nullptr, MessageBoxAnswer::Ok};
constexpr BoxButton kCancel{QMessageBox::Cancel, nullptr, MessageBoxAnswer::Cancel};
constexpr BoxButton kAbort{QMessageBox::Abort, nullptr, MessageBoxAnswer::Abort};
constexpr BoxButton kRetry{QMessageBox::Retry, nullptr, MessageBoxAnswer::Retry};
constexpr BoxButton kIgnore{QMessageBox::Ignore, nullptr, MessageBoxAnswer::Ignore};
constexpr BoxButton kYes{QMessageBox::Yes, nullptr, MessageBoxAnswer::Yes};
constexpr BoxButton kNo{QMessageBox::No, nullptr, MessageBoxAnswer::No};
constexpr BoxButton kTryAgain{QMessageBox::NoButton, "&Try Again", MessageBoxAnswer::TryAgain};
constexpr BoxButton kContinue{QMessageBox::NoButton, "&Continue", MessageBoxAnswer::Continue};

std::span<const BoxButton> ButtonsOf(MessageBoxButtons buttons) {
    static constexpr BoxButton kOkSet[] = {kOk};
    static constexpr BoxButton kOkCancelSet[] = {kOk, kCancel};
    static constexpr BoxButton kAbortRetryIgnoreSet[] = {kAbort, kRetry, kIgnore};
    static constexpr BoxButton kYesNoCancelSet[] = {kYes, kNo, kCancel};
    static constexpr BoxButton kYesNoSet[] = {kYes, kNo};
    static constexpr BoxButton kRetryCancelSet[] = {kRetry, kCancel};
    static constexpr BoxButton kCancelTryContinueSet[] = {kCancel, kTryAgain, kContinue};
    switch (buttons) {
        case MessageBoxButtons::OkCancel: return kOkCancelSet;
        case MessageBoxButtons::AbortRetryIgnore: return kAbortRetryIgnoreSet;
        case MessageBoxButtons::YesNoCancel: return kYesNoCancelSet;
        case MessageBoxButtons::YesNo: return kYesNoSet;
        case MessageBoxButtons::RetryCancel: return kRetryCancelSet;
        case MessageBoxButtons::CancelTryContinue: return kCancelTryContinueSet;
        case MessageBoxButtons::Ok: break;
    }
    return kOkSet;
}

QMessageBox::Icon IconOf(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::Error: return QMessageBox::Critical;
        case MessageBoxIcon::Question: return QMessageBox::Question;
        case MessageBoxIcon::Warning: return QMessageBox::Warning;
        case MessageBoxIcon::Information: return QMessageBox::Information;
        case MessageBoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The default button's place among the buttons, if the request names one.
std::optional<std::size_t> PlaceOf(MessageBoxDefault defaultButton) {
    switch (defaultButton) {
        case MessageBoxDefault::First: return 0;
        case MessageBoxDefault::Second: return 1;
        case MessageBoxDefault::Third: return 2;
        case MessageBoxDefault::Unspecified: break;
    }
    return std::nullopt;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MessageBoxAnswer ShowMessageBox(QWidget* owner, const MessageBoxRequest& request) {
    // On the heap: the owner may be deleted while the box waits, and takes
    // its children with it.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setWindowTitle(FromUtf8(request.caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(FromUtf8(request.text));
    box->setIcon(IconOf(request.icon));

    struct Added {
        QPushButton* button;
        MessageBoxAnswer answer;
    };
    std::vector<Added> added;
    for (const BoxButton& choice : ButtonsOf(request.buttons)) {
        QPushButton* button = choice.standard != QMessageBox::NoButton
                                  ? box->addButton(choice.standard)
                                  : box->addButton(QString::fromUtf8(choice.label), QMessageBox::AcceptRole);
        added.push_back({button, choice.answer});
    }
    if (const std::optional<std::size_t> place = PlaceOf(request.defaultButton); place && *place < added.size()) {
        box->setDefaultButton(added[*place].button);
    }

    box->exec();

    // Escape and the close button press the button Qt picks for them (Cancel,
    // else the only button, else No). Should the box end without any button,
    // the answer is Cancel where there is one, else the first button.
    MessageBoxAnswer answer = added.front().answer;
    for (const Added& each : added) {
        if (each.answer == MessageBoxAnswer::Cancel) {
            answer = MessageBoxAnswer::Cancel;
        }
    }
    if (box) {
        for (const Added& each : added) {
            if (box->clickedButton() == each.button) {
                answer = each.answer;
            }
        }
        delete box;
    }
    return answer;
}

}  // namespace display::qt
