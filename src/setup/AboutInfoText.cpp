/*
 * Builds the about box's text lines from raw machine facts, using static, translated helpers.
 * processorLine and displayLine each join smaller pieces built by the other helpers.
 */
#include "setup/AboutInfoText.h"

#include <QStringList>

QString AboutInfoText::processorCountPrefix(int count) {
    if (count == 2) return tr("Dual ");
    if (count == 4) return tr("Quad ");
    // Counts of 3, 5, 6 and above give "Multi ". A count of 1, 0 or less gives nothing.
    if (count >= 2) return tr("Multi ");
    return {};
}

QString AboutInfoText::speedSuffix(quint64 hertz) {
    if (hertz == 0) return {};
    // Adding half a megahertz rounds to the nearest megahertz. For example, 1,799,600,000 Hz
    // becomes 1800 MHz, which shows as "1.8 GHz". 999,600,000 Hz becomes 1000 MHz, which shows as
    // "1 GHz".
    const quint64 rounded = hertz + 500000;
    const quint64 megahertz = rounded / 1000000;
    if (rounded >= 1000000000) {
        // A whole number of gigahertz, such as 2000 MHz, shows without a decimal as "2 GHz".
        if (megahertz % 1000 == 0) return tr(" (%1 GHz)").arg(rounded / 1000000000);
        return tr(" (%1 GHz)").arg(static_cast<double>(megahertz) / 1000.0, 0, 'f', 1);
    }
    return tr(" (%1 MHz)").arg(megahertz);
}

QString AboutInfoText::processorLine(int count, const QString &name, quint64 hertz) {
    return processorCountPrefix(count) + name + speedSuffix(hertz);
}

QString AboutInfoText::depthWord(int bitsPerPixel) {
    if (bitsPerPixel >= 24) return tr(", Millions");
    if (bitsPerPixel >= 16) return tr(", Thousands");
    if (bitsPerPixel == 8) return tr(", 256 Colors");
    return {};
}

QString AboutInfoText::displayLine(int width, int height, int bitsPerPixel) {
    return QStringLiteral("%1 x %2").arg(width).arg(height) + depthWord(bitsPerPixel);
}

QString AboutInfoText::memoryLine(quint64 bytes) {
    // Integer division drops any partial megabyte: 1,500,000 bytes shows as "1 MB".
    return tr("%1 MB").arg(bytes / 1048576);
}

QString AboutInfoText::versionLine(const QString &version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    // A version with two parts or fewer, such as "9.1", is shown whole on both sides: "9.1
    // (v9.1)".
    const QString shortVersion = parts.size() > 2 ? parts.mid(0, 2).join(QLatin1Char('.')) : version;
    return QStringLiteral("%1 (v%2)").arg(shortVersion, version);
}

QString AboutInfoText::systemLine(const QString &name, const QString &version, const QString &kernelRelease) {
    QString line = name;
    if (!version.isEmpty()) line += QLatin1Char(' ') + version;
    if (!kernelRelease.isEmpty()) line += QStringLiteral(" (%1)").arg(kernelRelease);
    return line;
}
