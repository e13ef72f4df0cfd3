#pragma once

#include <QJsonObject>
#include <QString>

// Small checks the end-to-end tests share when they drive a program.

// Whether the driver's reply says the request was carried out.
bool succeeded(const QJsonObject &reply);

// Where a test keeps a screenshot: $ORVO_SCREENSHOT_DIR, else the build's screenshots folder (made when
// missing).
QString screenshotPath(const QString &name);
