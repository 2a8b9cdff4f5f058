// The table scene put together: the picture from the layout, the table controller and the
// session on the table's object, and the registration of the two scenes.
#include <string>

#include "platform/App.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/ChatComp.h"
#include "table/GameScene.h"
#include "table/ReplayPlayer.h"
#include "table/ReplayRecorder.h"
#include "table/TableBuilder.h"
#include "table/TableLayout.h"

namespace kaz {

void assembleTable(Node& root, const TableArrangement& arrangement) {
    GameScene* table = nullptr;
    PhotonManager* session = nullptr;
    TableView view = buildTable(root, arrangement, [&](Node& tableObject) -> TableControls& {
        table = &tableObject.addComponent<GameScene>();
        session = &tableObject.addComponent<PhotonManager>();
        tableObject.addComponent<ReplayRecorder>();
        return *table;
    });
    session->mGameComp = table;
    session->mChat = view.chat;
    table->mPhotonMgr = session;
    table->mCardMgr = view.deck;
    table->view = view;
}

void registerTableScenes(App& app) {
    defineTableClips(app);
    app.scenes().add(std::string(TableLayout::SCENE_4P), buildGameScene);
    app.scenes().add(std::string(TableLayout::SCENE_2P), buildGameScene2P);
    ReplayPlayer::registerScene(app);
}

}  // namespace kaz
