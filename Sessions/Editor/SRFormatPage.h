#pragma once
// The editor's format tab on screen: the file-format pop-up, the compressor and its settings,
// and the button that opens the format's settings dialog. Main thread.

#include "SREditorPage.h"

class QComboBox;
class QLabel;
class QPushButton;

class SRFormatPage : public SREditorPage {
public:
    explicit SRFormatPage(SRSessionEditorController& editor);

protected:
    void showSession(const SRSession& session,
                     const SRSessionEditorController::Display& shown) override;

private:
    QComboBox* mFormat;
    QLabel* mCompressor;
    QLabel* mSettings;
};
