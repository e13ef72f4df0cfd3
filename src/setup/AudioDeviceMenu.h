#pragma once

#include "platform/AudioDevice.h"

#include <QList>
#include <QString>
#include <optional>

// The items of a device pop-up for one direction: a device with data sources (jacks, ports) gives one
// item per named source, a device without gives one item titled with its name, and devices without
// channels in the direction give none.
class AudioDeviceMenu {
public:
    struct Device {
        QString name;
        int channels = 0; // in the pop-up's direction
        QList<AudioDevice::DataSource> sources;
    };
    struct Item {
        QString title;
        int device = -1;               // index in the devices given
        std::optional<quint32> source; // the data source the item stands for
    };
    struct Menu {
        QList<Item> items;
        int selected = -1; // none when the current device gave no item
    };

    // current: index of the current device, or -1. storedSource: the data source stored for the
    // direction; the current device's first source is chosen when it lacks that one.
    static Menu build(const QList<Device> &devices, int current, std::optional<quint32> storedSource);
};
