#include "SRProcessingTab.h"

#include "Utils/SRUtils.h"

#include <algorithm>

SRProcessingTab::SRProcessingTab(const SRApplicationCatalog& catalog) : mCatalog(catalog) {}

void SRProcessingTab::setApp(Processor which, std::optional<std::string> identifier) {
    if (which == Processor::Pre)
        mSession->setPreProcessorApp(std::move(identifier));
    else
        mSession->setPostProcessorApp(std::move(identifier));
}

SRProcessingTab::AppMenu SRProcessingTab::updateProcessAppMenu(Processor which) {
    AppMenu menu;
    if (mSession == nullptr)
        return menu;
    const bool pre = which == Processor::Pre;
    const auto& processor = pre ? mSession->preProcessor() : mSession->postProcessor();
    const auto app = pre ? mSession->preProcessorApp() : mSession->postProcessorApp();

    std::vector<std::string> candidates;
    std::string fileDefault =
        processor && !processor->empty() ? mCatalog.defaultAppIDForFile(*processor) : "";
    candidates.push_back(fileDefault.empty() ? SRUtils::kFinderBundleID : fileDefault);
    if (app && std::find(candidates.begin(), candidates.end(), *app) == candidates.end())
        candidates.push_back(*app);

    for (const std::string& candidate : candidates) {
        const auto path = mCatalog.appPath(candidate);
        if (!path || std::any_of(menu.items.begin(), menu.items.end(),
                                 [&](const auto& item) { return item.appPath == *path; }))
            continue;
        const auto name = mCatalog.displayName(*path);
        if (!name || !mCatalog.hasIcon(*path))
            continue;
        menu.items.push_back({*name, candidate, *path});
        menu.enabled = true;
    }
    for (std::size_t i = 0; app && i < menu.items.size(); ++i)
        if (menu.items[i].identifier == *app)
            menu.selected = i;
    if (!menu.selected)
        setApp(which, std::string(SRUtils::kFinderBundleID));
    return menu;
}

SRProcessingTab::Display SRProcessingTab::updateProcessingTab() {
    Display shown;
    if (mSession == nullptr)
        return shown;
    shown.leadTime = mSession->preProcessTime();
    shown.preMenu = updateProcessAppMenu(Processor::Pre);
    shown.postMenu = updateProcessAppMenu(Processor::Post);
    shown.prePath = mSession->preProcessor();
    shown.postPath = mSession->postProcessor();
    return shown;
}

void SRProcessingTab::changeProcessorApp(Processor which, const std::string& identifier) {
    if (mSession != nullptr)
        setApp(which, identifier);
}

void SRProcessingTab::setProcessorFile(Processor which, const std::string& path) {
    if (mSession == nullptr)
        return;
    if (which == Processor::Pre)
        mSession->setPreProcessor(path);
    else
        mSession->setPostProcessor(path);
    setApp(which, mCatalog.defaultAppIDForFile(path));
}

void SRProcessingTab::setProcessorAppFromPath(Processor which, const std::string& appPath) {
    if (mSession == nullptr)
        return;
    const std::string identifier = mCatalog.identifierOrCreator(appPath);
    if (!identifier.empty())
        setApp(which, identifier);
}

void SRProcessingTab::quitPreprocessorClicked(bool checked) {
    if (mSession != nullptr)
        mSession->setQuitPreProcOnStop(checked);
}
