#include "GameStart.h"

#include <cstdint>
#include <string>

#include "frontend/SoundManager.h"
#include "frontend/TitleLayout.h"
#include "platform/App.h"
#include "table/TableLayout.h"

namespace kaz {

void startScenes(App& app) {
    SoundManager::addTo(app.persistentRoot());
    registerTableScenes(app);
    registerFrontendScenes(
        app, [](std::int32_t seats) { return std::string(TableLayout::sceneFor(seats)); });
    app.loadSceneNow("TitleScene");
}

}  // namespace kaz
