#pragma once

#include <QCoreApplication>
#include <QString>

// The texts of the about box's information lines, built from the facts the machine gives.
class AboutInfoText {
    Q_DECLARE_TR_FUNCTIONS(AboutInfoText)

public:
    // "Dual ", "Quad ", "Multi " for any other count of two or more, nothing for one.
    static QString processorCountPrefix(int count);
    // The clock rounded to whole megahertz: " (2 GHz)", " (1.8 GHz)" or " (999 MHz)"; counted in 64 bits,
    // so clocks of 2^31 Hz and more show right. Empty for an unknown (0) clock.
    static QString speedSuffix(quint64 hertz);
    static QString processorLine(int count, const QString &name, quint64 hertz);
    // ", Millions" (24 bits per pixel or more), ", Thousands" (16 to 23), ", 256 Colors" (8), else nothing.
    static QString depthWord(int bitsPerPixel);
    static QString displayLine(int width, int height, int bitsPerPixel);
    static QString memoryLine(quint64 bytes);
    // "9.1 (v9.1.0)": the major and minor version, then the whole one.
    static QString versionLine(const QString &version);
    static QString systemLine(const QString &name, const QString &version, const QString &kernelRelease);
};
