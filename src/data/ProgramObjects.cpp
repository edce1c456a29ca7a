/*
 * Creates the shared file-name, path, settings and URL-store objects and publishes them through
 * globals. The destructor nulls those globals before the members are freed.
 */
#include "data/ProgramObjects.h"

#include "data/FileInfoUnit.h"
#include "data/uDataManage.h"
#include "data/uPathInfo.h"

TProgramObjects::TProgramObjects()
    : FFileInfo(std::make_unique<TFileInfo>()), FPathInfo(std::make_unique<TPathInfo>()),
      FConfig(std::make_unique<TSetupConfig>()),
      FCollectURLStore(std::make_unique<TCollectURLDataManage>())
{
    FileInfo = FFileInfo.get();
    PathInfo = FPathInfo.get();
    // Reads the FileInfo global just set above, so it must follow that assignment.
    FConfig->SetFileName(FileInfo->SetupConfig());
    Config = FConfig.get();
    CollectURLStore = FCollectURLStore.get();
}

TProgramObjects::~TProgramObjects()
{
    CollectURLStore = nullptr;
    Config = nullptr;
    PathInfo = nullptr;
    FileInfo = nullptr;
}
