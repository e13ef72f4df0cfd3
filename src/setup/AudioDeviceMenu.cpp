/*
 * Turns a direction's devices into pop-up items and the index of the item to select.
 */
#include "setup/AudioDeviceMenu.h"

#include <algorithm>

AudioDeviceMenu::Menu AudioDeviceMenu::build(const QList<Device> &devices, int current,
                                             std::optional<quint32> storedSource) {
    Menu menu;
    for (int index = 0; index < devices.size(); ++index) {
        const Device &device = devices[index];
        // A skipped device still uses its index, so Item::device always points back into the list
        // that was given.
        if (device.channels <= 0) continue;
        const bool isCurrent = index == current;
        if (!device.sources.isEmpty()) {
            const bool hasStored = storedSource && std::any_of(device.sources.begin(), device.sources.end(),
                                                               [&](const AudioDevice::DataSource &s) {
                                                                   return s.number == *storedSource;
                                                               });
            // If the stored source is not among this device's sources, its first source counts as
            // chosen. When that first source has no name, it gives no item and selected stays -1.
            const quint32 chosen = hasStored ? *storedSource : device.sources.first().number;
            for (const AudioDevice::DataSource &source : device.sources) {
                if (source.name.isEmpty()) continue;
                // The selection is taken before the append, so it equals the new item's index.
                if (isCurrent && source.number == chosen) menu.selected = int(menu.items.size());
                menu.items.append({source.name, index, source.number});
            }
        } else {
            if (device.name.isEmpty()) continue;
            if (isCurrent) menu.selected = int(menu.items.size());
            menu.items.append({device.name, index, std::nullopt});
        }
    }
    return menu;
}
