#include "otter_history.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>
#include <QTimeZone>

#include <unordered_map>

namespace urlhistory {

namespace {

// Otter keeps the visits of the last weeks, a few thousand at most by
// default: a file this large is no history it wrote.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

std::string Utf8Of(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

bool ParseOtterHistory(std::string_view bytes, std::vector<MemoryRecord>& entries, std::string& error) {
    entries.clear();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = "not a history of Otter Browser: " + Utf8Of(parseError.errorString()) + " at byte " +
                std::to_string(parseError.offset);
        return false;
    }
    if (!document.isArray()) {
        error = "not a history of Otter Browser: no array of visits";
        return false;
    }
    std::unordered_map<std::string, std::size_t> byUrl;  // each URL's row
    std::int64_t place = 0;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject visit = value.toObject();
        // The text's date and time, as UTC.
        QDateTime time = QDateTime::fromString(visit.value(QStringLiteral("time")).toString(), Qt::ISODate);
        time.setTimeZone(QTimeZone::utc());
        const std::int64_t id = place++;
        if (!time.isValid()) continue;
        const ULONGLONG ticks = StoreTimeToFileTime(time.toMSecsSinceEpoch(), kMicrosPerMilli, kMicrosFrom1601To1970);
        std::string url = Utf8Of(visit.value(QStringLiteral("url")).toString());
        std::string title = Utf8Of(visit.value(QStringLiteral("title")).toString());
        const auto [row, added] = byUrl.emplace(url, entries.size());
        if (added) {
            entries.push_back({ticks, id, std::move(url), std::move(title)});
        } else if (ticks >= entries[row->second].lastVisited) {
            entries[row->second] = {ticks, id, std::move(url), std::move(title)};
        }
    }
    return true;
}

std::unique_ptr<StoreCursor> OpenOtterHistory(const std::string& path, OpenOutcome& outcome, std::string& error) {
    return OpenHistoryFile(path, kMaxFileBytes, &ParseOtterHistory, outcome, error);
}

}  // namespace urlhistory
