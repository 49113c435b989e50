// The sink the sound plays to, chosen from the sound server's list, and whether anyone hears it.
#include "bells/sink_choice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kk {
// Readable failure messages for a choice.
void PrintTo(const SinkChoice &c, std::ostream *os)
{
    *os << '{' << c.name.toStdString() << ", \"" << c.description.toStdString() << "\", "
        << (c.audible ? "audible" : "not audible") << '}';
}
} // namespace kk

using namespace kk;

namespace {

// The last field says whether the sink is a real device. Of these four only kNull is not.
const SoundSink kSpeakers{"alsa_output.pci-0000_00_1f.3.analog-stereo", "Встроенное аудио", true};
const SoundSink kHdmi{"alsa_output.pci-0000_01_00.1.hdmi-stereo", "HDMI", true};
const SoundSink kUsb{"alsa_output.usb-speaker.analog-stereo", "USB-колонки", true};
const SoundSink kNull{"auto_null", "Dummy Output", false};

// The choice expected when this sink is picked: audible exactly when the sink is a real device.
SinkChoice chosen(const SoundSink &s)
{
    return {s.name, s.description, s.real};
}

// A default that is listed and real wins, wherever it stands in the list. Otherwise the first real
// device is taken. With no real device, a placeholder is used only if it is the default itself.
TEST(SinkChoice, PicksTheDefaultWhenHeardElseARealDevice)
{
    struct Case {
        const char *what;
        std::vector<SoundSink> sinks;
        QByteArray defaultSink;
        SinkChoice expected;
    };
    // An empty SinkChoice means nothing to play to. The null sink alone in the list gives that
    // result when the default is "gone" or unnamed, but is chosen, not audible, when it is the
    // default.
    const std::vector<Case> cases = {
        {"no sinks at all", {}, "", {}},
        {"no sinks, a default named", {}, kSpeakers.name, {}},
        {"the default, a real device listed first", {kSpeakers, kHdmi}, kSpeakers.name, chosen(kSpeakers)},
        {"the default, a real device listed after another", {kHdmi, kSpeakers, kNull}, kSpeakers.name,
         chosen(kSpeakers)},
        {"a null default, a USB speaker plugged in", {kNull, kUsb}, kNull.name, chosen(kUsb)},
        {"a null default, two devices: the first listed", {kNull, kHdmi, kUsb}, kNull.name, chosen(kHdmi)},
        {"only the null sink, the default: played to, nobody hears", {kNull}, kNull.name, chosen(kNull)},
        {"no default named: the first device", {kNull, kUsb, kSpeakers}, "", chosen(kUsb)},
        {"the default not in the list: the first device", {kHdmi, kSpeakers}, "gone", chosen(kHdmi)},
        {"the default not in the list, only the null sink", {kNull}, "gone", {}},
        {"only the null sink, no default named", {kNull}, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chooseSink(c.sinks, c.defaultSink), c.expected);
    }
}

// Either sign is enough: the null sink module as driver, whatever the sink's name, or the name
// auto_null under another driver.
TEST(SinkChoice, TellsPlaceholdersFromDevices)
{
    struct Case {
        QByteArray driver;
        QByteArray name;
        bool placeholder;
    };
    // The first and third rows each carry just one of the two signs. Empty strings match neither,
    // so an unknown sink counts as a device.
    const std::vector<Case> cases = {
        {"module-null-sink.c", "null", true},
        {"module-null-sink.c", "auto_null", true},
        {"PipeWire", "auto_null", true},
        {"module-alsa-card.c", kSpeakers.name, false},
        {"PipeWire", kUsb.name, false},
        {"module-bluez5-device.c", "bluez_sink.00_11_22_33_44_55.a2dp_sink", false},
        {"", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver.toStdString() + " " + c.name.toStdString());
        EXPECT_EQ(isPlaceholderSink(c.driver, c.name), c.placeholder);
    }
}

} // namespace
