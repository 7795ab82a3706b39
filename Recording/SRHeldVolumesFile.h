#pragma once
// The input volumes this program holds changed, kept in a file where the next run finds them:
// a run that ends without giving them back (killed, crashed) leaves the file, and the next one
// gives each volume back unless the user changed it since. Devices are named by their UID,
// which lasts across runs and sound-server restarts. Main thread.

#include "Foundation/Value.h"
#include "Recording/AudioInput/SRInputVolumes.h"

#include <map>
#include <string>

class SRHeldVolumesFile : public SRInputVolumeKeeper {
public:
    explicit SRHeldVolumesFile(std::string path);

    // The file in the program's cache folder of this user and home.
    static std::string defaultPath();

    // Gives back what a run that ended left held, unless the user set another volume since or
    // the device is gone, and forgets it. Before this run holds any volume.
    void giveBackLeft();

    void held(AudioDeviceID device, const std::vector<Float32>& before,
              const std::vector<Float32>& left) override;
    void givenBack(AudioDeviceID device) override;

private:
    void write() const;

    std::string mPath;
    Foundation::Dictionary mEntries; // UID -> {Before, Left}
    std::map<AudioDeviceID, std::string> mUIDs; // of the devices held, asked when first held
};
