/*
 * Tests the menu builder that turns an audio device list into pop-up items and a selection. A
 * device with named data sources gives one item per named source, and a device without sources
 * gives one item for itself. The selected index comes from the current device and the stored
 * source. A case table checks titles and selection, then one build is inspected item by item.
 */
#include "setup/AudioDeviceMenu.h"

#include <gtest/gtest.h>

namespace {

using Device = AudioDeviceMenu::Device;

// Collects the item titles in order, so a case can compare the whole menu with one string list.
QStringList titles(const AudioDeviceMenu::Menu &menu) {
    QStringList out;
    for (const auto &item : menu.items)
        out << item.title;
    return out;
}

// Two channels and two named sources give two items. kUsb has one channel and no sources, so it
// gives a single item with its own name.
const Device kJacks{"Built-in Audio", 2, {{11, "Line In"}, {22, "Microphone"}}};
const Device kUsb{"USB Headset", 1, {}};

} // namespace

TEST(AudioDeviceMenu, ItemsAndSelection) {
    struct Case {
        const char *what;
        QList<Device> devices;
        int current;
        std::optional<quint32> stored;
        QStringList titles;
        int selected;
    };
    const Case cases[] = {
        {"two data sources give two items, none for the device",
         {kJacks, kUsb},
         0,
         std::nullopt,
         {"Line In", "Microphone", "USB Headset"},
         0},
        {"the stored source", {kJacks, kUsb}, 0, 22u, {"Line In", "Microphone", "USB Headset"}, 1},
        {"a stored source the device lacks: its first", {kJacks}, 0, 99u, {"Line In", "Microphone"}, 0},
        {"a device without sources, current",
         {kJacks, kUsb},
         1,
         22u,
         {"Line In", "Microphone", "USB Headset"},
         2},
        {"no current device selects nothing",
         {kJacks, kUsb},
         -1,
         std::nullopt,
         {"Line In", "Microphone", "USB Headset"},
         -1},
        {"empty names are skipped",
         {{"Card", 2, {{1, ""}, {2, "Rear"}}}, {"", 2, {}}, kUsb},
         0,
         1u,
         {"Rear", "USB Headset"},
         -1},
        {"devices without channels in the direction are skipped",
         {{"Speaker", 0, {}}, kUsb},
         1,
         std::nullopt,
         {"USB Headset"},
         0},
        {"no devices", {}, -1, std::nullopt, {}, -1},
    };
    for (const Case &c : cases) {
        const AudioDeviceMenu::Menu menu = AudioDeviceMenu::build(c.devices, c.current, c.stored);
        EXPECT_EQ(titles(menu), c.titles) << c.what;
        EXPECT_EQ(menu.selected, c.selected) << c.what;
    }
    // Items follow the device order. kUsb at index 0 gives item 0 with no source, and kJacks at
    // index 1 gives items 1 and 2, the last carrying source 22.
    const AudioDeviceMenu::Menu menu = AudioDeviceMenu::build({kUsb, kJacks}, 1, std::nullopt);
    ASSERT_EQ(menu.items.size(), 3);
    EXPECT_EQ(menu.items[0].device, 0);
    EXPECT_FALSE(menu.items[0].source);
    EXPECT_EQ(menu.items[2].device, 1);
    EXPECT_EQ(menu.items[2].source, 22u);
}
