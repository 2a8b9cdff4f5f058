#include "redis/SharedRooms.h"

#include <utility>

#include "relay/ResumeToken.h"

namespace kaz::server {

namespace {

// What every script shares. ARGV[1] is always the key prefix, ARGV[2] how long a claim
// holds its seat. A room `id` keeps its fields in `room:<id>`, the keys it is listed under
// in `rkeys:<id>` and its claims (token: when it ends, in Redis's own ms) in `claims:<id>`;
// `claimdue` has each room with claims at the end of its earliest. A room's seats taken are
// its members and its claims. A node's heartbeat is `node:<node>` (its value the node's
// address), its rooms `noderooms:<node>`.
constexpr const char* kPrelude = R"lua(
local p = ARGV[1]
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local function alive(node) return redis.call('EXISTS', p .. 'node:' .. node) == 1 end
local function unlist(id)
  for _, k in ipairs(redis.call('SMEMBERS', p .. 'rkeys:' .. id)) do redis.call('ZREM', k, id) end
end
-- Claims past their time are gone; the room is due again at its next claim's end.
local function expire(id)
  local claims = p .. 'claims:' .. id
  redis.call('ZREMRANGEBYSCORE', claims, '-inf', now)
  local next = redis.call('ZRANGE', claims, 0, 0, 'WITHSCORES')
  if next[2] then redis.call('ZADD', p .. 'claimdue', next[2], id)
  else redis.call('ZREM', p .. 'claimdue', id) end
end
local function seats(id)
  local members = redis.call('HGET', p .. 'room:' .. id, 'members')
  return tonumber(members) + redis.call('ZCARD', p .. 'claims:' .. id)
end
local function joinable(id)
  local r = redis.call('HMGET', p .. 'room:' .. id, 'max', 'open', 'visible')
  return r[1] and seats(id) < tonumber(r[1]) and r[2] == '1' and r[3] == '1'
end
local function relist(id)
  if not joinable(id) then unlist(id) return end
  local seq = redis.call('HGET', p .. 'room:' .. id, 'seq')
  for _, k in ipairs(redis.call('SMEMBERS', p .. 'rkeys:' .. id)) do redis.call('ZADD', k, seq, id) end
end
local function drop(id)
  local r = redis.call('HMGET', p .. 'room:' .. id, 'names', 'name', 'node')
  unlist(id)
  if r[1] and redis.call('HGET', r[1], r[2]) == id then redis.call('HDEL', r[1], r[2]) end
  if r[3] then redis.call('SREM', p .. 'noderooms:' .. r[3], id) end
  redis.call('ZREM', p .. 'claimdue', id)
  redis.call('DEL', p .. 'room:' .. id, p .. 'rkeys:' .. id, p .. 'claims:' .. id)
end
-- Rooms whose claims ran out go back on their lists, a few at a time.
local function expireDue(limit)
  for _, id in ipairs(redis.call('ZRANGEBYSCORE', p .. 'claimdue', '-inf', now, 'LIMIT', 0, limit)) do
    if redis.call('EXISTS', p .. 'room:' .. id) == 1 then expire(id) relist(id)
    else redis.call('ZREM', p .. 'claimdue', id) end
  end
end
-- ARGV[2] is always how long a claim holds its seat, in ms; the token is the claiming
-- node's secret, which the client shows to the room's node.
local function take(id, node, token)
  local ends = now + tonumber(ARGV[2])
  redis.call('ZADD', p .. 'claims:' .. id, ends, token)
  redis.call('ZADD', p .. 'claimdue', 'LT', ends, id)
  local room = p .. 'room:' .. id
  local taken = seats(id)
  if taken >= tonumber(redis.call('HGET', room, 'max')) then unlist(id) end
  local address = redis.call('GET', p .. 'node:' .. node) or ''
  return {id, node, redis.call('HGET', room, 'name'), taken, address, token}
end
)lua";

// KEYS[1] the app's names, KEYS[2..] the room's match keys. ARGV: prefix, -, id, name,
// node, max, members, open, visible, app. -1: the node is not registered; 0: the name is
// taken by a live room of another id.
constexpr const char* kPublish = R"lua(
local id, name, node = ARGV[3], ARGV[4], ARGV[5]
if not alive(node) then return -1 end
local holder = redis.call('HGET', KEYS[1], name)
if holder and holder ~= id then
  local other = redis.call('HGET', p .. 'room:' .. holder, 'node')
  if other and alive(other) then return 0 end
  drop(holder)
  redis.call('HDEL', KEYS[1], name)
end
local room = p .. 'room:' .. id
local seq = redis.call('HGET', room, 'seq')
if not seq then seq = redis.call('INCR', p .. 'seq') end
unlist(id)
redis.call('DEL', p .. 'rkeys:' .. id)
redis.call('HSET', room, 'app', ARGV[10], 'name', name, 'names', KEYS[1], 'node', node,
  'max', ARGV[6], 'members', ARGV[7], 'open', ARGV[8], 'visible', ARGV[9], 'seq', seq)
redis.call('HSET', KEYS[1], name, id)
redis.call('SADD', p .. 'noderooms:' .. node, id)
for i = 2, #KEYS do redis.call('SADD', p .. 'rkeys:' .. id, KEYS[i]) end
expire(id)
relist(id)
return tonumber(seq)
)lua";

// KEYS[1] the request's match key; ARGV: prefix, claim time, token. The oldest listed room that
// is still fit gets the seat; whatever is found unfit on the way leaves the key, so the
// loop always ends.
constexpr const char* kClaimRandom = R"lua(
expireDue(16)
while true do
  local ids = redis.call('ZRANGE', KEYS[1], 0, 15)
  if #ids == 0 then return false end
  for _, id in ipairs(ids) do
    local node = redis.call('HGET', p .. 'room:' .. id, 'node')
    if node and alive(node) then
      expire(id)
      if joinable(id) then return take(id, node, ARGV[3]) end
      unlist(id)
    elseif node then
      drop(id)
    end
    redis.call('ZREM', KEYS[1], id)
  end
end
)lua";

// KEYS[1] the app's names; ARGV: prefix, claim time, name, token. Missing, closed and full
// answer alike.
constexpr const char* kClaimNamed = R"lua(
local id = redis.call('HGET', KEYS[1], ARGV[3])
if not id then return false end
local r = redis.call('HMGET', p .. 'room:' .. id, 'node', 'max', 'open')
if not r[1] then redis.call('HDEL', KEYS[1], ARGV[3]) return false end
if not alive(r[1]) then drop(id) return false end
expire(id)
if r[3] ~= '1' or seats(id) >= tonumber(r[2]) then return false end
return take(id, r[1], ARGV[4])
)lua";

// ARGV: prefix, -, id, token. The claimed member arrived: its seat is a member's now, or,
// when its claim ran out, a free seat is. The seats taken after, or -1: none is free.
constexpr const char* kHonour = R"lua(
local id = ARGV[3]
local room = p .. 'room:' .. id
if redis.call('EXISTS', room) == 0 then return -1 end
expire(id)
local held = redis.call('ZREM', p .. 'claims:' .. id, ARGV[4]) == 1
if not held and seats(id) >= tonumber(redis.call('HGET', room, 'max')) then return -1 end
redis.call('HINCRBY', room, 'members', 1)
expire(id)
relist(id)
return seats(id)
)lua";

// ARGV: prefix, -, id, token. A claim its room's node cannot honour. 1 when it held a seat.
constexpr const char* kRelease = R"lua(
local id = ARGV[3]
local held = redis.call('ZREM', p .. 'claims:' .. id, ARGV[4])
if redis.call('EXISTS', p .. 'room:' .. id) == 0 then return 0 end
expire(id)
relist(id)
return held
)lua";

// ARGV: prefix, -, id, open, visible, members.
constexpr const char* kUpdate = R"lua(
local room = p .. 'room:' .. ARGV[3]
if redis.call('EXISTS', room) == 0 then return 0 end
redis.call('HSET', room, 'open', ARGV[4], 'visible', ARGV[5], 'members', ARGV[6])
expire(ARGV[3])
relist(ARGV[3])
return 1
)lua";

// ARGV: prefix, -, id.
constexpr const char* kRemove = R"lua(
if redis.call('EXISTS', p .. 'room:' .. ARGV[3]) == 0 then return 0 end
drop(ARGV[3])
return 1
)lua";

// ARGV: prefix, -, node, address, expiry in ms. Answers whether the node was listed
// before; takes out every node whose heartbeat has expired, with its rooms, and puts rooms
// whose claims ran out back on their lists.
constexpr const char* kHeartbeat = R"lua(
local existed = redis.call('EXISTS', p .. 'node:' .. ARGV[3])
redis.call('SET', p .. 'node:' .. ARGV[3], ARGV[4], 'PX', ARGV[5])
redis.call('SADD', p .. 'nodes', ARGV[3])
for _, node in ipairs(redis.call('SMEMBERS', p .. 'nodes')) do
  if not alive(node) then
    for _, id in ipairs(redis.call('SMEMBERS', p .. 'noderooms:' .. node)) do drop(id) end
    redis.call('DEL', p .. 'noderooms:' .. node)
    redis.call('SREM', p .. 'nodes', node)
  end
end
expireDue(256)
return existed
)lua";

// ARGV: prefix, -, node. The node and its rooms leave.
constexpr const char* kLeave = R"lua(
for _, id in ipairs(redis.call('SMEMBERS', p .. 'noderooms:' .. ARGV[3])) do drop(id) end
redis.call('DEL', p .. 'noderooms:' .. ARGV[3], p .. 'node:' .. ARGV[3])
redis.call('SREM', p .. 'nodes', ARGV[3])
return 1
)lua";

// Lua locals are visible only within their own chunk, so the shared helpers have to be part of
// each script's text and stand before the body that calls them.
std::string withPrelude(const char* body) {
    return std::string(kPrelude) + body;
}

// Length-prefixed, so that no two different inputs make the same key.
void appendField(std::string& out, std::string_view text) {
    // "ab" becomes "2:ab". Without the length, the fields "a", "bc" and "ab", "c" would both run
    // together as "abc".
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// The leading letter keeps values of different types apart: the number 5 gives "i1:5" and the
// string "5" gives "s1:5". A bool needs no length, as it is one character after its letter.
void appendValue(std::string& out, const PropertyValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) {
        out += *flag ? "b1" : "b0";
    } else if (const std::int32_t* number = std::get_if<std::int32_t>(&value)) {
        out += 'i';
        appendField(out, std::to_string(*number));
    } else {
        out += 's';
        appendField(out, std::get<std::string>(value));
    }
}

// The scripts compare open and visible with the string '1', so both publish and update must send
// exactly this form.
std::string flag(bool on) {
    return on ? "1" : "0";
}

}  // namespace

// Holds the client by reference, so the client must outlive this object. Each script is registered
// once here, and the methods refer to it by the id that addScript returns.
SharedRooms::SharedRooms(RedisClient& redis, SharedRoomsSettings settings, LogSink log)
    : mRedis(redis),
      mSettings(std::move(settings)),
      mLog(std::move(log)),
      mHeartbeat(redis.timers()),
      mPublishScript(redis.addScript(withPrelude(kPublish))),
      mClaimRandomScript(redis.addScript(withPrelude(kClaimRandom))),
      mClaimNamedScript(redis.addScript(withPrelude(kClaimNamed))),
      mHonourScript(redis.addScript(withPrelude(kHonour))),
      mReleaseScript(redis.addScript(withPrelude(kRelease))),
      mUpdateScript(redis.addScript(withPrelude(kUpdate))),
      mRemoveScript(redis.addScript(withPrelude(kRemove))),
      mHeartbeatScript(redis.addScript(withPrelude(kHeartbeat))),
      mLeaveScript(redis.addScript(withPrelude(kLeave))) {
    // The client keeps this handler and may call it after this object is gone, so it carries a
    // weak pointer to mAlive. The same pattern guards the reply callbacks that use `this`.
    mRedis.onConnection([this, alive = std::weak_ptr<bool>(mAlive)](bool up) {
        // The order of the two tests matters: mStarted is read through `this`, which is valid only
        // while mAlive has not expired.
        if (alive.expired() || !mStarted) {
            return;
        }
        if (up) {
            // The heartbeat goes out before the owner is told, so the script that registers the
            // node is sent ahead of whatever onReconnected sends. This runs on each connection
            // after start, the first one included.
            heartbeat();
            if (onReconnected) {
                onReconnected();
            }
        } else {
            // With the connection down the node's key may expire unseen, so the node does not
            // count as registered until a heartbeat is answered again.
            mRegistered = false;
        }
    });
}

// Sends nothing to Redis. Without an earlier stop, the node stays listed until its key expires,
// and another node's heartbeat then drops its rooms. Destroying mAlive is what tells callbacks
// still on their way to leave this object alone.
SharedRooms::~SharedRooms() = default;

// Puts the two shared values in front, so the first entry of `rest` is ARGV[3] in the script. A
// change to the order here has to be made in the prelude and in every script body.
std::vector<std::string> SharedRooms::arguments(std::vector<std::string> rest) const {
    // Seconds to whole milliseconds: 10.0 gives 10000. A setting of 0.0005 would be cut to 0, and
    // since expire removes claims whose end is at or before now, the floor of 1 keeps a claim from
    // ending in the millisecond it is made.
    const auto claimMs = static_cast<std::int64_t>(mSettings.claimExpiry * 1000);
    rest.insert(rest.begin(),
                {mSettings.prefix, std::to_string(std::max<std::int64_t>(1, claimMs))});
    return rest;
}

// A second call does nothing. When Redis is not connected yet, the connection handler sends the
// first heartbeat, which is why mStarted and mFresh are set before the check.
void SharedRooms::start() {
    if (mStarted) {
        return;
    }
    mStarted = true;
    mFresh = true;
    if (mRedis.connected()) {
        heartbeat();
    }
}

// mRooms is kept, so a later start publishes the same rooms again: the node is then found unlisted
// while mRooms is not empty.
void SharedRooms::stop(DoneHandler done) {
    // Cleared before anything is sent, so that the reply to a heartbeat still on its way is
    // ignored and cannot mark the node as registered again.
    mStarted = false;
    mRegistered = false;
    mHeartbeat.cancel();
    mRedis.eval(mLeaveScript, {}, arguments({mSettings.nodeId}),
                [done = std::move(done)](const RedisReply& reply) {
                    if (done) {
                        done(!reply.error());
                    }
                });
}

void SharedRooms::heartbeat() {
    if (!mStarted) {
        return;
    }
    if (mFresh) {
        // A node that starts again under its id holds none of the rooms it held before.
        mFresh = false;
        mRedis.eval(mLeaveScript, {}, arguments({mSettings.nodeId}),
                    [this, alive = std::weak_ptr<bool>(mAlive)](const RedisReply& reply) {
                        if (!alive.expired() && reply.error()) {
                            mFresh = true;
                        }
                    });
    }
    const auto expiryMs = static_cast<std::int64_t>(mSettings.heartbeatExpiry * 1000);
    mRedis.eval(mHeartbeatScript, {},
                arguments({mSettings.nodeId, mSettings.nodeAddress,
                           std::to_string(std::max<std::int64_t>(1, expiryMs))}),
                [this, alive = std::weak_ptr<bool>(mAlive)](const RedisReply& reply) {
                    if (alive.expired() || !mStarted) {
                        return;
                    }
                    if (reply.error()) {
                        mRegistered = false;
                        return;  // the connection's return starts the heartbeat again
                    }
                    const bool wasListed = reply.integer == 1;
                    const bool wasRegistered = mRegistered;
                    mRegistered = true;
                    if (!wasListed && !mRooms.empty()) {
                        if (mLog && wasRegistered) {
                            mLog(LogRecord{LogLevel::warning,
                                           "redis: node " + mSettings.nodeId +
                                               " had dropped out; publishing its rooms again",
                                           {}});
                        }
                        republish();
                    }
                });
    // A third of the expiry: two heartbeats may be late before the node counts as gone.
    mHeartbeat.after(mSettings.heartbeatExpiry / 3, [this] { heartbeat(); });
}

void SharedRooms::republish() {
    for (auto& [id, room] : mRooms) {
        if (membersNow) {
            room.members = membersNow(id);
        }
        sendPublish(
            id, room,
            [this, alive = std::weak_ptr<bool>(mAlive), id = id](Published result,
                                                                 const std::string&) {
                if (!alive.expired() && result == Published::NameTaken && mLog) {
                    mLog(LogRecord{LogLevel::warning,
                                   "redis: room " + id + " lost its name to another node's room",
                                   {{"room", id}}});
                }
            });
    }
}

// One hash per game version, from room name to room id. With the prefix "kaz:" the version "1.2"
// has the key "kaz:names:3:1.2".
std::string SharedRooms::namesKey(std::string_view app) const {
    std::string key = mSettings.prefix + "names:";
    appendField(key, app);
    return key;
}

// Lists the room under each subset of its properties, so that a request naming just some of them
// still finds it by one lookup. Two properties give 4 subsets and, with two size variants each, 8
// keys.
std::vector<std::string> SharedRooms::matchKeys(const SharedRoomInfo& room) const {
    std::vector<std::pair<std::string, PropertyValue>> listed(room.lobbyProperties.begin(),
                                                              room.lobbyProperties.end());
    std::vector<std::string> keys;
    // Doubles with each property. publish turns away rooms above kMaxLobbyProperties, which bounds
    // both this shift and the number of keys; a direct caller has to keep to that limit too.
    const std::size_t subsets = std::size_t{1} << listed.size();
    keys.reserve(subsets * 2);
    for (std::size_t mask = 0; mask < subsets; ++mask) {
        PropertyMap subset;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            // Bit i of the mask decides whether property i belongs to the subset. With two
            // properties, mask 0 is the empty set that a request without properties looks in, mask
            // 2 holds only the second, and mask 3 holds both.
            if ((mask & (std::size_t{1} << i)) != 0) {
                subset.insert(listed[i]);
            }
        }
        // A size of 0 makes the key for requests that accept any size. If maxMembers is itself 0,
        // both keys are equal, and the set in Redis stores the key once.
        keys.push_back(requestKey(room.app, subset, 0));
        keys.push_back(requestKey(room.app, subset, room.maxMembers));
    }
    return keys;
}

// Version "1.2", size 4 and the property map = 3 give the prefix, "match:", then "3:1.2", "1:4",
// "3:map" and "i1:3" joined without separators. Room and request meet only if these bytes are
// equal, so any change to the format applies to both sides, and rooms already listed under old
// keys are no longer found.
std::string SharedRooms::requestKey(std::string_view app, const PropertyMap& expected,
                                    std::int32_t expectedMaxMembers) const {
    std::string key = mSettings.prefix + "match:";
    appendField(key, app);
    appendField(key,
                expectedMaxMembers == 0 ? std::string("*") : std::to_string(expectedMaxMembers));
    for (const auto& [name, value] : expected) {  // in key order: one key per set
        appendField(key, name);
        appendValue(key, value);
    }
    return key;
}

void SharedRooms::publish(const SharedRoomInfo& room, PublishHandler done) {
    if (room.lobbyProperties.size() > kMaxLobbyProperties) {
        // Answers before publish returns, with an empty room id, whereas the other results come
        // with the script's reply.
        done(Published::Refused, {});
        return;
    }
    // Unique across nodes as long as the node ids are: node "a" makes "a:1", then "a:2". A number
    // is used up even when the publish fails.
    const std::string id = mSettings.nodeId + ":" + std::to_string(mNextRoom++);
    sendPublish(id, room,
                [this, alive = std::weak_ptr<bool>(mAlive), id, room, done = std::move(done)](
                    Published result, const std::string& roomId) {
                    if (!alive.expired() && result == Published::Added) {
                        // The mirror takes the room only once Redis has it, so a room whose name
                        // was taken is never published again by the heartbeat. The handler is
                        // called either way, even if this object is gone.
                        mRooms.insert_or_assign(id, room);
                    }
                    done(result, roomId);
                });
}

void SharedRooms::sendPublish(const std::string& roomId, const SharedRoomInfo& room,
                              PublishHandler done) {
    // The names key must come first: kPublish reads it as KEYS[1] and treats everything from
    // KEYS[2] on as match keys.
    std::vector<std::string> keys{namesKey(room.app)};
    for (std::string& key : matchKeys(room)) {
        keys.push_back(std::move(key));
    }
    mRedis.eval(
        mPublishScript, keys,
        arguments({roomId, room.name, mSettings.nodeId, std::to_string(room.maxMembers),
                   std::to_string(room.members), flag(room.open), flag(room.visible), room.app}),
        [roomId, done = std::move(done)](const RedisReply& reply) {
            // The script answers -1 when the node has no live key, 0 when the name is taken, and
            // otherwise the room's sequence number, which starts at 1 and so cannot be mistaken
            // for either.
            if (reply.error() || reply.type != RedisReply::Type::Integer || reply.integer < 0) {
                done(Published::Unavailable, roomId);
            } else if (reply.integer == 0) {
                done(Published::NameTaken, roomId);
            } else {
                done(Published::Added, roomId);
            }
        });
}

namespace {

// Stands in for an empty handler, so the reply callbacks can call `done` without testing it.
SharedRooms::DoneHandler nothing() {
    return [](bool) {};
}

}  // namespace

// Sets the member count outright, while honour raises it by one, so `members` must already include
// clients that were honoured. Claims are not touched, and the script lists or unlists the room
// according to the new state.
void SharedRooms::update(const std::string& roomId, bool open, bool visible, std::int32_t members,
                         DoneHandler done) {
    const auto room = mRooms.find(roomId);
    if (room != mRooms.end()) {
        // Changed without waiting for the answer, so that a republish sends the latest state even
        // if this update is lost with the connection.
        room->second.open = open;
        room->second.visible = visible;
        room->second.members = members;
    }
    mRedis.eval(mUpdateScript, {},
                arguments({roomId, flag(open), flag(visible), std::to_string(members)}),
                [done = done ? std::move(done) : nothing()](const RedisReply& reply) {
                    done(!reply.error() && reply.integer == 1);
                });
}

void SharedRooms::honour(const std::string& roomId, const std::string& token, DoneHandler done) {
    mRedis.eval(mHonourScript, {}, arguments({roomId, token}),
                [this, alive = std::weak_ptr<bool>(mAlive), roomId,
                 done = done ? std::move(done) : nothing()](const RedisReply& reply) {
                    // The script returns the seats taken, this member included, or -1 when the
                    // room is gone or has no seat free.
                    const bool seated = !reply.error() && reply.integer >= 0;
                    if (seated && !alive.expired()) {
                        const auto room = mRooms.find(roomId);
                        if (room != mRooms.end()) {
                            // Follows the increment the script made in Redis, so that a republish
                            // without membersNow sends the right count.
                            ++room->second.members;
                        }
                    }
                    done(seated);
                });
}

// mRooms needs no change, since a claim is not counted among its members until it is honoured. The
// result is false when the claim had already run out or the room is gone.
void SharedRooms::release(const std::string& roomId, const std::string& token, DoneHandler done) {
    mRedis.eval(mReleaseScript, {}, arguments({roomId, token}),
                [done = done ? std::move(done) : nothing()](const RedisReply& reply) {
                    done(!reply.error() && reply.integer == 1);
                });
}

void SharedRooms::remove(const std::string& roomId, DoneHandler done) {
    // Erased before the script is sent, so that a heartbeat in between cannot publish the room
    // again. The script also deletes the room's claims, and honouring one of them later fails.
    mRooms.erase(roomId);
    mRedis.eval(mRemoveScript, {}, arguments({roomId}),
                [done = done ? std::move(done) : nothing()](const RedisReply& reply) {
                    done(!reply.error() && reply.integer == 1);
                });
}

// Reads a single key, so a property that a room does not list for the lobby, or a size it does not
// have, means no match. The token is made anew for each request because it is the claim's entry in
// the room's sorted set: a repeated one would hold one seat for two clients.
void SharedRooms::claimRandom(std::string_view app, const PropertyMap& expected,
                              std::int32_t expectedMaxMembers, ClaimHandler done) {
    mRedis.eval(mClaimRandomScript, {requestKey(app, expected, expectedMaxMembers)},
                arguments({newResumeToken()}),
                [done = std::move(done)](const RedisReply& reply) { finishClaim(reply, done); });
}

// Looks the room up by name and checks that it is open and has a seat, but not that it is visible,
// so a hidden room can still be joined by its name.
void SharedRooms::claimNamed(std::string_view app, std::string_view name, ClaimHandler done) {
    mRedis.eval(mClaimNamedScript, {namesKey(app)},
                arguments({std::string(name), newResumeToken()}),
                [done = std::move(done)](const RedisReply& reply) { finishClaim(reply, done); });
}

void SharedRooms::finishClaim(const RedisReply& reply, const ClaimHandler& done) {
    ClaimResult result;
    if (reply.error()) {
        result.status = ClaimStatus::Unavailable;
    } else if (reply.type != RedisReply::Type::Array || reply.elements.size() != 6) {
        result.status = ClaimStatus::NoMatch;
    } else {
        result.status = ClaimStatus::Claimed;
        // The positions are those of the table in `take`: id, node, name, seats taken, address,
        // token. Adding or moving an entry there means changing the size check and these indexes
        // with it.
        result.claim.roomId = reply.elements[0].text;
        result.claim.node = reply.elements[1].text;
        result.claim.name = reply.elements[2].text;
        // The script returns this entry as a Lua number, which Redis sends as an integer; the
        // other five arrive as strings.
        result.claim.seats = static_cast<std::int32_t>(reply.elements[3].integer);
        result.claim.nodeAddress = reply.elements[4].text;
        result.claim.token = reply.elements[5].text;
    }
    done(result);
}

}  // namespace kaz::server
