#pragma once
// What the preferences window edits, without the window: the three general options, the
// scratch folder, the play-through output device list and choice, and the default session
// being edited; and what Open, OK and Cancel read from and store in the user defaults.
// No user interface; main thread.

#include "Application/Views/SRViewNotifications.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/ValueFwd.h"
#include "Recording/SRRecControllerNotifications.h"
#include "Recording/SRRecDefaultsKeys.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRProductInfo.h"
#include "Utils/SRUtilsDevices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Keys of the user defaults this window reads or writes, besides the recording controller's
// (scratch folder, play-through device and its choice, the default device), the controller
// window's (float, animated status) and the first run's.
inline constexpr const char* kSRCopyToiTunes = "SRCopyToiTunes";
// Keys of a device item.
inline constexpr const char* kSRAudioDeviceUID = "AudioDeviceUID";
inline constexpr const char* kSRAudioDeviceSourceID = "AudioDeviceSourceID";

struct SROutputDevices {
    std::vector<std::string> names;
    std::vector<std::string> uids;
    std::uint32_t count = 0;
};

class SRPrefsModel {
public:
    // The output devices; none when they cannot be listed.
    using DeviceLister = std::function<std::optional<SROutputDevices>()>;
    static std::optional<SROutputDevices> listOutputDevices();
    // The scratch folder used while none is stored, tilde-expanded.
    static std::string defaultScratchPath();

    // A line of the output device menu (SRPrefsDeviceItem.h).
    struct DeviceItem;

    explicit SRPrefsModel(Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard(),
                          DeviceLister lister = listOutputDevices);
    ~SRPrefsModel();

    // The window was loaded: first-time defaults and the options' first state.
    void awakeFromNib();
    // The window opens: the options, folder and devices as stored, and a fresh copy of the
    // default session.
    void open();
    // Stores everything and posts SRDefaultAudioSettingsChanged.
    void okay();
    // Resets the editor's output to the stored play-through device and posts
    // SRDefaultAudioSettingsChanged; stores nothing else.
    void cancel();
    void setScratchPath(const std::string& path);
    // Rebuilds the device items.
    void updateAudioDeviceMenu();
    // The user chose a device item: it becomes the editor's output.
    void changePlayThruDevice(int index);

    bool floatWindow = false;
    bool animateStatus = false;
    bool copyToiTunes = false;

    const std::optional<std::string>& scratchPath() const { return mScratchPath; }
    // What the scratch field shows and its tool tip.
    std::string scratchDisplayName() const;
    const std::vector<DeviceItem>& deviceItems() const { return mDeviceItems; }
    int selectedDevice() const { return mSelectedDevice; }
    const std::shared_ptr<SRSession>& editingSession() const { return mEditingSession; }
    const std::string& playThruUID() const { return mPlayThruUID; }
    std::int64_t playThruSourceID() const { return mPlayThruSourceID; }

private:
    bool isFirstRun() const;
    void copyKey(const char* from, const char* to);

    Foundation::UserDefaults& mDefaults;
    DeviceLister mLister;
    std::optional<std::string> mScratchPath;
    std::vector<DeviceItem> mDeviceItems;
    int mSelectedDevice = 0;
    std::shared_ptr<SRSession> mEditingSession;
    std::string mPlayThruUID;
    std::int64_t mPlayThruSourceID = 0;
};
