// The client's side of a redirect: the room of a join lives on another node, so the client
// leaves this one, connects there, greets and joins with the claim of its seat. Its user
// stays connected and in the lobby throughout, and hears the join's usual outcome. When the
// room's node cannot be reached (it died after the seat was claimed), the client goes back
// to the node it came from, and the join fails there as any join may.
#include "kaz/kaz.pb.h"
#include "platform/mp/NetClient.h"

namespace kaz {

namespace {

// One request is carried on at most this many times (a node that points back, or on,
// cannot keep the client travelling).
constexpr int kMaxRedirects = 2;

bool nodeAddress(const std::string& url) {
    return url.starts_with("ws://") || url.starts_with("wss://");
}

}  // namespace

void NetClient::onRedirect(const wire::Redirect& redirect) {
    if (!mWelcomed || mInRoom || mResuming || mReturning) {
        return;  // only an answer to a join from the lobby, or to a redirected one, is followed
    }
    if (!mRedirecting) {
        // A node further on answers the redirected join as a join; its user asked for this.
        mRedirectRequest = redirect.request();
    }
    if (mRedirects >= kMaxRedirects || !nodeAddress(redirect.address()) ||
        redirect.room().empty() || redirect.claim_token().empty()) {
        log("multiplayer: a redirect to " + redirect.address() + " not followed");
        redirectFailed("the room's server could not be reached", false);
        return;
    }
    ++mRedirects;
    if (!mRedirecting) {
        mHomeUrl = mUrl;  // where the request started, and its user's lobby
    }
    mRedirecting = true;
    mRedirectRoom = redirect.room();
    mRedirectToken = redirect.claim_token();
    log("multiplayer: room " + mRedirectRoom + " is on " + redirect.address());
    closeLink("redirected");
    forgetLink();
    mUrl = redirect.address();
    openLink();
}

void NetClient::sendRedirectedJoin() {
    wire::ClientMessage join;
    join.mutable_join_room()->set_name(mRedirectRoom);
    join.mutable_join_room()->set_claim_token(mRedirectToken);
    sendMessage(join.SerializeAsString());
}

void NetClient::redirectFailed(const std::string& cause, bool lost) {
    if (lost && mRedirecting && !mReturning && !mHomeUrl.empty()) {
        // Back to the node the client came from, still connected as its user sees it.
        log("multiplayer: the room's server cannot be reached (" + cause + "); going back");
        mReturning = true;
        mRedirectCause = cause;
        closeLink("redirect failed");
        forgetLink();
        mUrl = mHomeUrl;
        openLink();
        return;
    }
    const bool wasRedirecting = mRedirecting;
    mRedirecting = false;
    mReturning = false;
    mRedirects = 0;
    const int request = mRedirectRequest;
    mPending.emplace_back([this, request, cause] { raiseRequestFailed(request, cause); });
    if (!lost || !wasRedirecting) {
        return;
    }
    // Neither the room's node nor the one it came from answers: the connection is lost.
    closeLink("redirect failed");
    dropLink();
    log(std::string("multiplayer: connection lost: ").append(cause));
    mPending.emplace_back([this, cause] { onConnectionFailed.raise(cause); });
}

}  // namespace kaz
