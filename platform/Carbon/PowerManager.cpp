#include "Carbon/PowerManager.h"

#include "Foundation/RunLoop.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace {

bool gFake = false;
std::uint32_t gCount = 0;
int gInhibitor = -1; // the descriptor logind watches; closing it ends the inhibition
bool gFakeHeld = false;
const int gReleaseTarget = 0;

// A descriptor for "sleep:idle" in block mode, or -1 when the bus or logind is not there.
int takeInhibitor() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return -1;
    }
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "Inhibit", g_variant_new("(ssss)", "sleep:idle", "Sonarel Pro", "Recording", "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &fds, nullptr, &error);
    int fd = -1;
    if (reply != nullptr && fds != nullptr) {
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        fd = g_unix_fd_list_get(fds, index, nullptr);
    }
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
    if (fds != nullptr) {
        g_object_unref(fds);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return fd;
}

void release() {
    if (gInhibitor >= 0) {
        close(gInhibitor);
        gInhibitor = -1;
    }
    gFakeHeld = false;
}

} // namespace

OSErr UpdateSystemActivity(UInt8 activity) {
    (void)activity;
    ++gCount;
    if (gFake) {
        gFakeHeld = true;
    } else if (gInhibitor < 0) {
        gInhibitor = takeInhibitor();
    }
    auto& loop = Foundation::RunLoop::main();
    loop.cancelPerforms(&gReleaseTarget);
    loop.performAfterDelay(&gReleaseTarget, kActivityHoldSeconds, release,
                           Foundation::kCommonModes);
    return noErr;
}

void PowerManagerUseFake(bool fake) {
    release();
    gFake = fake;
    gCount = 0;
}

std::uint32_t PowerManagerActivityCount() {
    return gCount;
}

bool PowerManagerInhibiting() {
    return gFake ? gFakeHeld : gInhibitor >= 0;
}
