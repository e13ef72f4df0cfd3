/*
 * Looks after capture device nodes under /dev through the kernel's video interface. open keeps the
 * descriptor only for nodes that report both video capture and streaming, with the card name read
 * once. Later queries of frame sizes and controls, and setting a control, all go through
 * ioctlRetrying, so a call a signal interrupts is repeated. captureDevicePaths finds devices
 * simply by opening each candidate and dropping it again.
 */
#include "platform/video/V4L2Device.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// strnlen keeps the read inside the field when the driver fills the whole field with no
// terminating zero.
QString textOf(const __u8 *bytes, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes),
                             qsizetype(strnlen(reinterpret_cast<const char *>(bytes), size)));
}

bool capturesVideo(const v4l2_capability &caps) {
    // When device_caps is reported, it describes this node alone; capabilities covers the whole
    // physical device, which may include nodes that do not capture.
    const __u32 flags = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    return (flags & V4L2_CAP_VIDEO_CAPTURE) && (flags & V4L2_CAP_STREAMING);
}

int area(const QSize &size) {
    return size.width() * size.height();
}

} // namespace

QStringList V4L2Device::captureDevicePaths() {
    const QDir dev(QStringLiteral("/dev"));
    QStringList found;
    const QStringList names = dev.entryList({QStringLiteral("video*")}, QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString path = dev.filePath(name);
        // The opened device is destroyed at the end of this statement, which closes its
        // descriptor; only the path is kept.
        if (open(path)) found << path;
    }
    return found;
}

std::unique_ptr<V4L2Device> V4L2Device::open(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    v4l2_capability caps = {};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0 || !capturesVideo(caps)) {
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<V4L2Device>(new V4L2Device(fd, path, textOf(caps.card, sizeof caps.card)));
}

V4L2Device::V4L2Device(int fd, QString path, QString cardName)
    : fd_(fd)
    , path_(std::move(path))
    , cardName_(std::move(cardName)) {}

V4L2Device::~V4L2Device() {
    ::close(fd_);
}

int V4L2Device::ioctlRetrying(unsigned long request, void *argument) const {
    int result;
    do {
        result = ::ioctl(fd_, request, argument);
    } while (result != 0 && errno == EINTR);
    return result;
}

QSize V4L2Device::largestFrameSize() const {
    QSize largest;
    v4l2_fmtdesc format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Both enumerations end when the driver refuses an index past its last entry, or on any other
    // error.
    for (format.index = 0; ioctlRetrying(VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        v4l2_frmsizeenum size = {};
        size.pixel_format = format.pixelformat;
        for (size.index = 0; ioctlRetrying(VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            QSize candidate;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                candidate = QSize(int(size.discrete.width), int(size.discrete.height));
            else
                candidate = QSize(int(size.stepwise.max_width), int(size.stepwise.max_height));
            // Sizes are compared by area: 1280 × 720 (921600) replaces 640 × 480 (307200).
            if (area(candidate) > area(largest)) largest = candidate;
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break; // one range says it all
        }
    }
    // No format or size was listed, so the current format's size is the fallback; it stays empty
    // if that query fails too.
    if (!largest.isEmpty()) return largest;
    v4l2_format current = {};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctlRetrying(VIDIOC_G_FMT, &current) == 0)
        largest = QSize(int(current.fmt.pix.width), int(current.fmt.pix.height));
    return largest;
}

QList<QPair<int, QString>> V4L2Device::menuItems(quint32 id, int minimum, int maximum,
                                                 bool integerMenu) const {
    QList<QPair<int, QString>> items;
    // The 256 cap bounds the loop when a menu claims a huge range: with minimum 0 and maximum
    // 1000, only indexes 0 to 255 are asked.
    for (int index = minimum; index <= maximum && index - minimum < 256; ++index) {
        v4l2_querymenu item = {};
        item.id = id;
        item.index = __u32(index);
        if (ioctlRetrying(VIDIOC_QUERYMENU, &item) != 0) continue; // menus may have gaps
        items.append(
            {index, integerMenu ? QString::number(item.value) : textOf(item.name, sizeof item.name)});
    }
    return items;
}

QList<CameraControl> V4L2Device::controls() const {
    QList<CameraControl> list;
    v4l2_queryctrl query = {};
    // Asking with this flag and id 0 gives the first control; each later query gives the control
    // after the id it carries.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (ioctlRetrying(VIDIOC_QUERYCTRL, &query) == 0 && list.size() < 256) {
        const quint32 id = query.id;
        // Set before any skip, so a skipped control still moves the walk on; the walk ends when
        // the driver has no next control.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        if (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) continue;
        CameraControl control;
        control.id = id;
        control.name = textOf(query.name, sizeof query.name);
        control.minimum = query.minimum;
        control.maximum = query.maximum;
        // A step of 0 becomes 1, so the step is always at least one.
        control.step = query.step > 0 ? query.step : 1;
        control.defaultValue = query.default_value;
        switch (query.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            control.type = CameraControl::Type::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            control.type = CameraControl::Type::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            control.type = CameraControl::Type::Menu;
            control.menuItems =
                menuItems(id, query.minimum, query.maximum, query.type == V4L2_CTRL_TYPE_INTEGER_MENU);
            break;
        case V4L2_CTRL_TYPE_BUTTON:
            control.type = CameraControl::Type::Button;
            break;
        default:
            continue; // 64-bit, string and compound controls are not offered
        }
        // A button has no value to read.
        if (control.type != CameraControl::Type::Button) {
            v4l2_control current = {};
            current.id = id;
            // A control whose current value cannot be read is left out of the list.
            if (ioctlRetrying(VIDIOC_G_CTRL, &current) != 0) continue;
            control.value = current.value;
        }
        list.append(control);
    }
    return list;
}

bool V4L2Device::setControl(quint32 id, int value) {
    v4l2_control control = {};
    control.id = id;
    control.value = value;
    // False when the driver refuses the value or the control.
    return ioctlRetrying(VIDIOC_S_CTRL, &control) == 0;
}
