/*
 * Packs the buildProject flags of a list into a marker and a bitmap, and sets them again on
 * entries read later; writing and checking both take the length from blockSize().
 */
#include "run/buildmarks.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr char kMarker[] = {'F', 'W', 'B', '1'};
constexpr qint64 kMarkerSize = sizeof(kMarker);

} // namespace

qint64 BuildMarks::blockSize(qint32 count)
{
    // Adding 7 rounds up to whole bytes: nine entries need (9 + 7) / 8 = 2, so 6 with the marker.
    return kMarkerSize + (qint64(qMax(count, 0)) + 7) / 8;
}

QByteArray BuildMarks::block(const QList<TaskOptions> &entries)
{
    const bool anyBuilt = std::any_of(entries.cbegin(), entries.cend(),
                                      [](const TaskOptions &entry) { return entry.buildProject; });
    if (!anyBuilt)
        return {};
    QByteArray bytes(blockSize(qint32(entries.size())), '\0');
    std::copy(std::begin(kMarker), std::end(kMarker), bytes.begin());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).buildProject)
            bytes[kMarkerSize + i / 8] = char(quint8(bytes.at(kMarkerSize + i / 8)) | (1u << (i % 8)));
    }
    return bytes;
}

bool BuildMarks::apply(const QByteArray &block, qint32 count, qint32 skipped, QList<TaskOptions> &entries)
{
    // All checks come before the first change to entries, and the size check keeps every bit read
    // below inside the block.
    if (count < 0 || skipped < 0 || qint64(skipped) + entries.size() != count ||
        block.size() != blockSize(count) || !block.startsWith(QByteArray::fromRawData(kMarker, kMarkerSize)))
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // With skipped 2, entries[7] takes bit 9: bit 1 of the second bitmap byte.
        const qint64 bit = qint64(skipped) + i;
        entries[i].buildProject = (quint8(block.at(kMarkerSize + bit / 8)) >> (bit % 8)) & 1u;
    }
    return true;
}
