/*
 * Keeps a set of sections in step with the server. Execute and Sync only queue commands; Step
 * starts one at a time, ExecuteNext writes it together with the locally changed sections, and
 * OnReply frees the slot, merges the answer and calls back. Pushed messages run through the same
 * merge, SyncReply, which hands each section to MergeSection. MakeSection and RemoveSection keep
 * the name table, the creation order and the id and type indexes in agreement; the indexes hold
 * plain pointers, so ownership rests with the first two. Listeners hear of changes through Tell.
 * Init has to find a messenger before Step does anything.
 */
#include "services/Dataset.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/TimeHelper.h"
#include "platform/engine/GameObject.h"
#include "services/DeviceHelper.h"
#include "services/Keychain.h"
#include "services/ServerMessenger.h"

namespace Kv4
{
namespace
{
// Also the id of the push messages that OnPushMessage accepts.
constexpr std::string_view kSync = "kv4sync";
constexpr std::string_view kNew = "kv4new";
constexpr std::string_view kClose = "kv4close";
constexpr std::string_view kUserModel = "user";
constexpr std::string_view kDeviceLimit = "ERR_DEVICELIMIT";

const Dataset::ResultMap& NoResult()
{
    static const Dataset::ResultMap empty;
    return empty;
}

const std::vector<Dataset::DataChange>& NoChanges()
{
    static const std::vector<Dataset::DataChange> empty;
    return empty;
}

// How many cells a section's members make: a name, its value and a comma each where commas
// separate them, as the server writes them.
std::size_t CellsIn(ParseList members)
{
    // With commas, n cells make 3n - 1 nodes, so 8 nodes give (8 + 1) / 3 = 3. A single cell has
    // no comma and falls to the other branch, 2 / 2 = 1. The result only sizes a reserve.
    const bool commas = members.size() > 2 && members[2].token == ParseToken::Comma;
    return commas ? (members.size() + 1) / 3 : members.size() / 2;
}

// Sets the cell's kind and value from a reply's scalar node; false, leaving the cell as it
// was, for bare words (true, false, null). A re-sync mostly brings the values the cell already
// has, so a text is overwritten in its own room.
bool AssignCell(DataValue& cell, const ParseNode& node)
{
    // The modified flag is left alone, since a value from the server is not a local change.
    switch (node.token)
    {
        case ParseToken::Str:
            cell.type = DataType::Str;
            if (auto* text = std::get_if<std::string>(&cell.value))
            {
                text->assign(node.Text());
            }
            else
            {
                cell.value.emplace<std::string>(node.Text());
            }
            return true;
        case ParseToken::Int:
            cell.type = DataType::Int;
            cell.value = node.Int();
            return true;
        case ParseToken::Float:
            cell.type = DataType::Float;
            cell.value = node.Float();
            return true;
        default:
            return false;
    }
}

// The cell of `key`, created when missing. The server lists a section's cells in key order,
// the order the cells keep, so the cell after the last one taken is tried before a search.
DataValue& NextCell(DataSection& section, DataSection::Values::iterator& cursor,
                    std::string_view key)
{
    DataSection::Values& values = section.values;
    // With cells a and c and a reply listing a, b, c, the cursor matches a and moves to c. Key b
    // differs, the search ends at c, and b is inserted before it; the cursor then stands on c
    // again and matches without a search. A key beyond the last cell is appended without
    // searching.
    if (cursor == values.end() || !DataCells::Same(cursor->first, key))
    {
        const bool last = values.empty() || DataCells::Before(values.back().first, key);
        cursor = last ? values.end() : values.lower_bound(key);
        if (cursor == values.end() || !DataCells::Same(cursor->first, key))
        {
            cursor = values.emplace_hint(cursor, key, &section);
        }
    }
    return (cursor++)->second;
}

// A list or object cell whose nodes the reply changed, waiting for its new copy.
struct PendingList
{
    std::string_view key;
    std::size_t cell;  // its place when taken; a later insertion before it moves it on
    ParseList nodes;
    std::size_t change;  // its entry in the change list, when one is built
    DataValue::Box old;  // freed once the new copy is made, so it never takes the old room
};

// Lays every node-list cell of the section out anew: the reply's new lists and the ones kept
// from before, so that a block of an earlier reply never stays alive for the cells of a
// section the reply changed. Cells that wait have been emptied by the merge; their changes
// get the new value.
void LayOutLists(DataSection& section, const std::vector<PendingList>& pending,
                 std::vector<Dataset::DataChange>* changes, ParseTreeArena& arena)
{
    using Held = std::shared_ptr<DataValue::NodeList>;
    // Kept between calls: a full sync lays out a thousand sections, each a few lists long.
    // Nothing below calls out, so no other merge can use them meanwhile.
    static thread_local std::vector<DataValue*> cells;
    static thread_local std::vector<ParseList> sources;
    static thread_local std::vector<Held> copies;
    // These still hold the previous call's entries, whose pointers may be stale by now, so they go
    // before anything is read.
    cells.clear();
    sources.clear();
    for (const PendingList& p : pending)
    {
        auto& at = section.values[p.cell];
        // Cells inserted after this one was noted may have shifted it, so the key at the noted
        // place is checked and the cell looked up by key if it differs. No cell is inserted from
        // here on, so the collected pointers stay good.
        cells.push_back(DataCells::Same(at.first, p.key) ? &at.second : section.Get(p.key));
        sources.push_back(p.nodes);
    }
    for (auto& [key, cell] : section.values)
    {
        // Waiting cells hold no list at this point, so they are not collected twice; those added
        // here come after the pending ones.
        const auto* held = std::get_if<Held>(&cell.value);
        if (held != nullptr && *held != nullptr)
        {
            cells.push_back(&cell);
            sources.push_back((*held)->List());
        }
    }
    // Everything is copied before any cell is overwritten, because the kept lists are read out of
    // the blocks their cells still hold.
    arena.CopyAll(sources, copies);
    for (std::size_t k = pending.size(); k < cells.size(); ++k)
    {
        cells[k]->value = std::move(copies[k]);
    }
    // From the last: a key the reply named twice keeps its last value, and one that a later
    // scalar took holds that.
    for (std::size_t k = pending.size(); k-- > 0;)
    {
        if (changes != nullptr)
        {
            (*changes)[pending[k].change].newv = copies[k];
        }
        if (std::holds_alternative<std::monostate>(cells[k]->value))
        {
            cells[k]->value = std::move(copies[k]);
        }
    }
    copies.clear();  // holds no block beyond the merge
}

// Runs outside code so that an exception is logged here instead of breaking off a merge or a step
// halfway. The call is made at once, so callers may capture by reference.
void Guarded(const char* what, const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const std::exception& e)
    {
        Debug::LogException(e);
    }
    catch (...)
    {
        Debug::LogErrorf("Dataset: {0} failed with an unknown exception", what);
    }
}
}  // namespace

// Members are initialised in the order they are declared, not as listed here. The settings are
// moved from, so settings_ must stay declared after the members that copy out of them.
Dataset::Dataset(Settings settings)
    : uniqueId(settings.uniqueId),
      token(settings.token),
      model(settings.model),
      allowNew(settings.allowNew),
      readOnly(settings.readOnly),
      settings_(std::move(settings))
{
}

Dataset::~Dataset() = default;

std::string Dataset::userAssistId()
{
    // Shows only the first three characters of the token: id "u42" with token "abcdef" gives
    // "u42:abc".
    if (userToken.size() < 3)
    {
        return userUniqueId + ":Unknown token";
    }
    return userUniqueId + ":" + userToken.substr(0, 3);
}

std::int64_t Dataset::timeSinceCreateOrReset() const
{
    return TimeHelper::now() - createOrResetTime();
}

// ---- wake-up ----

void Dataset::Awake()
{
    Init();
}

void Dataset::Init()
{
    // Finds the messenger, hooks up its events and settles the user identity. The ready flag is
    // set last, so after a return without a messenger Step does nothing and queued commands wait.
    execQueue_.clear();
    if (settings_.messenger != nullptr)
    {
        messenger = settings_.messenger;
    }
    if (!messenger)
    {
        messenger = GetComponent<ServerMessenger>();
    }
    if (!messenger)
    {
        Debug::LogErrorf("Dataset {0}: no server messenger; the dataset stays not ready", name());
        return;
    }
    // Has to come before the keychain calls below, which use these key names.
    if (ServerMessenger::localServer())
    {
        uidKey = "uid.local";
        tokenKey = "token.local";
    }
    // The messenger may outlive this object, so its callbacks hold a handle and do nothing once it
    // yields null.
    Engine::Handle<Dataset> self(this);
    connectHandle_ = messenger->onConnect.Add(
        [self]
        {
            if (Dataset* d = self.get())
            {
                d->OnConnect();
            }
        });
    pushHandle_ = messenger->onPushMessage.Add(
        [self](const std::string& id, const ParseNode::List& payload)
        {
            if (Dataset* d = self.get())
            {
                d->OnPushMessage(id, payload);
            }
        });
    if (model == kUserModel)
    {
        // An id given in the settings wins and is saved; without one the saved identity is loaded.
        if (uniqueId.empty())
        {
            uniqueId = Keychain::Get(uidKey, "");
            token = Keychain::Get(tokenKey, "");
        }
        else
        {
            Keychain::SetAll({{uidKey, uniqueId}, {tokenKey, token}});
        }
        userUniqueId = uniqueId;
        userToken = token;
    }
    ready = true;
}

void Dataset::OnDestroy()
{
    if (ServerMessenger* m = messenger.get())
    {
        m->onConnect.Remove(connectHandle_);
        m->onPushMessage.Remove(pushHandle_);
    }
    connectHandle_ = pushHandle_ = 0;
}

// ---- commands ----

void Dataset::Execute(std::string_view cmd, FillParamsCallback fillcb, ResultCallback cb)
{
    // Nothing is sent here. Commands leave in the order queued, from Step. The valid flag tells a
    // real command from the blank one that marks a free slot.
    ExecData e;
    e.cmd = std::string(cmd);
    e.fillcb = std::move(fillcb);
    e.cb = std::move(cb);
    e.valid = true;
    execQueue_.push_back(std::move(e));
}

void Dataset::Sync(ResultCallback cb)
{
    // A known id syncs and an unknown one asks for a new record if that is allowed. Otherwise the
    // callback runs before Sync returns, with an empty error and no changes, so the caller is not
    // left waiting.
    if (!uniqueId.empty())
    {
        Execute(kSync, nullptr, std::move(cb));
    }
    else if (allowNew)
    {
        Execute(kNew, nullptr, std::move(cb));
    }
    else if (cb)
    {
        Guarded("sync callback", [&] { cb({}, NoResult(), NoChanges()); });
    }
}

void Dataset::ResumeSyncing()
{
    // Pauses nest: after two of them, syncing goes on only at the second resume. A resume without
    // a pause is refused, so the counter cannot drop below zero.
    if (pauseCounter - 1 < 0)
    {
        Debug::LogError("Dataset: negative sync counter");
        return;
    }
    --pauseCounter;
}

void Dataset::Step()
{
    if (pauseCounter > 0 || !ready)
    {
        return;
    }
    // The slot stays taken from here until OnReply clears it, so a second command cannot leave
    // before the first is answered.
    if (!currentExec_.valid && !execQueue_.empty())
    {
        currentExec_ = std::move(execQueue_.front());
        execQueue_.pop_front();
        ExecuteNext();
    }
    const std::int64_t now = TimeHelper::timeSinceStartup();
    if (now - lastSyncTime >= kAutoSyncIntervalMs)
    {
        // The time is taken even when nothing is sent, so the check runs once per interval. A
        // change made while a command is under way waits for a later check or goes along with the
        // next command.
        lastSyncTime = now;
        if (modified && !currentExec_.valid)
        {
            Sync();
        }
    }
}

void Dataset::ExecuteNext()
{
    ServerMessenger* m = messenger.get();
    if (m == nullptr)
    {
        Debug::LogErrorf("Dataset {0}: the messenger is gone; command {1} dropped", name(),
                         currentExec_.cmd);
        currentExec_ = ExecData{};
        return;
    }
    std::unique_ptr<Json> json = m->GetJsonBuilder();
    // The message is one object: the callback's parameters under "_custom", then the identity,
    // then one member per changed section. "_custom" is written even when there is no callback.
    json->BeginObject().Name("_custom").BeginObject();
    if (currentExec_.fillcb)
    {
        Guarded("parameter callback", [&] { currentExec_.fillcb(*json); });
    }
    json->EndObject();
    if (readOnly)
    {
        json->Name("readOnly").Value(true);
    }
    json->Name("uid").Value(uniqueId).Name("model").Value(model);
    if (!token.empty())
    {
        json->Name("token").Value(token);
    }
    // Any command carries the local changes, not only a sync. Save lowers the section's flags as
    // it writes.
    for (auto& [seq, section] : order_)
    {
        if (section->modified)
        {
            json->Name(section->name).BeginObject();
            section->Save(*json);
            json->EndObject();
        }
    }
    modified = false;
    json->EndObject();

    Engine::Handle<Dataset> self(this);
    currentExec_.messageIndex =
        m->Send(currentExec_.cmd, json.get(), kCommandWaitMs,
                [self](const std::string& error, const ParseNode::List& payload)
                {
                    if (Dataset* d = self.get())
                    {
                        d->OnReply(error, payload);
                    }
                });
    m->AddJsonBuilder(std::move(json));
    if (currentExec_.messageIndex == 0)
    {
        // The messenger has not woken: nothing left; keep the changes for the next command.
        Debug::LogErrorf("Dataset {0}: the messenger refused command {1}; it is queued again",
                         name(), currentExec_.cmd);
        modified = true;
        // Back to the front, so that commands queued later do not overtake it; the cleared slot
        // lets Step take it up again.
        execQueue_.push_front(std::move(currentExec_));
        currentExec_ = ExecData{};
    }
}

void Dataset::OnReply(const std::string& error, const ParseNode::List& payload)
{
    // The slot is freed before the merge and the callback, so a command queued from either can
    // start at the next step. Moving leaves the valid flag as it was, hence the explicit reset.
    ExecData done = std::move(currentExec_);
    currentExec_ = ExecData{};
    if (model == kUserModel)
    {
        if (ServerMessenger* m = messenger.get())
        {
            m->OnDeviceLimit(error == kDeviceLimit);
        }
    }
    ResultMap result;
    std::vector<DataChange> changes;
    // Runs before the callback, which therefore sees the merged sections, and runs for a reply
    // with an error too.
    SyncReply(payload, &result, &changes);
    if (done.cb)
    {
        Guarded("result callback", [&] { done.cb(error, result, changes); });
    }
}

void Dataset::OnConnect()
{
    if (pauseCounter == 0)
    {
        Sync();
    }
}

void Dataset::OnPushMessage(const std::string& id, const ParseNode::List& payload)
{
    if (id != kSync)
    {
        return;
    }
    // A push that names another id, or an id that is not a string, is dropped whole before
    // anything is merged. One without an id is accepted.
    for (std::size_t k = 0; k + 1 < payload.size(); ++k)
    {
        if (payload[k].token == ParseToken::Let && payload[k].Text() == "uid")
        {
            const ParseNode& v = payload[k + 1];
            if (v.token != ParseToken::Str || v.Text() != uniqueId)
            {
                return;
            }
            break;
        }
    }
    SyncReply(payload, nullptr, nullptr);
}

void Dataset::SetIdAndToken(std::string id, std::string newToken, SetIdAndTokenCallback cb)
{
    closing = true;
    // Captures copies, because with an identity to close this runs only when the server has
    // answered, long after the call has returned.
    auto switchIdentity = [this, id, newToken, cb]
    {
        // Sections go first, so listeners hear of their removal while the old id is still in
        // place. Commands still queued were meant for the old identity and are dropped with it.
        RemoveAllSections();
        execQueue_.clear();
        uniqueId = id;
        token = newToken;
        if (model == kUserModel)
        {
            StoreUserIdentity();
        }
        closing = false;
        if (!uniqueId.empty())
        {
            Execute(kSync, nullptr,
                    [cb](const std::string& error, const ResultMap&, const std::vector<DataChange>&)
                    {
                        if (cb)
                        {
                            cb(error);
                        }
                    });
        }
        else if (cb)
        {
            Guarded("identity callback", [&] { cb({}); });
        }
    };
    if (uniqueId.empty())
    {
        switchIdentity();
        return;
    }
    // Queued behind earlier commands, the close still goes out under the old identity and takes
    // unsent changes along. If it fails, sections, id and token stay as they were and the callback
    // gets the error.
    Execute(kClose, nullptr,
            [switchIdentity, cb](const std::string& error, const ResultMap&,
                                 const std::vector<DataChange>&)
            {
                if (!error.empty())
                {
                    if (cb)
                    {
                        cb(error);
                    }
                    return;
                }
                switchIdentity();
            });
}

void Dataset::StoreUserIdentity()
{
    userUniqueId = uniqueId;
    userToken = token;
    Keychain::SetAll({{uidKey, uniqueId}, {tokenKey, token}});
}

// ---- merge ----

void Dataset::SyncReply(const ParseNode::List& payload, ResultMap* result,
                        std::vector<DataChange>* changes)
{
    const bool user = model == kUserModel;
    std::optional<std::string> candidateId;
    std::optional<std::string> candidateToken;
    bool fullSync = false;
    int count = 0;
    // The sections the reply merged, by sequence number: a full sync keeps these alone.
    std::vector<std::uint64_t> seen;
    seen.reserve(payload.size() / 2);
    if (changes != nullptr)
    {
        // One change per cell: a full sync lists tens of thousands, and growing the list as it
        // fills would move every change made so far several times over.
        std::size_t cells = 0;
        // Halving the node count ignores commas and so errs upwards: 3 cells in 8 nodes reserve 4
        // places.
        for (const ParseNode& v : payload)
        {
            cells += v.token == ParseToken::Brace ? v.Children().size() / 2 : 0;
        }
        changes->reserve(changes->size() + cells);
    }
    // The lists every section of the reply keeps, laid out together.
    ParseTreeArena lists;
    // A full sync into an empty record makes a thousand sections; the name tables are sized
    // once instead of being rehashed as they fill.
    byName_.reserve(byName_.size() + payload.size() / 2);
    byId_.reserve(byId_.size() + payload.size() / 2);

    // The payload is a flat run of names and values. The value is consumed inside the loop, and
    // separators fail the name test at the top.
    for (std::size_t k = 0; k + 1 < payload.size(); ++k)
    {
        if (payload[k].token != ParseToken::Let)
        {
            continue;
        }
        const std::string_view member = payload[k].Text();
        const ParseNode& v = payload[++k];
        const bool integer = v.token == ParseToken::Int;
        if (member == "uid")
        {
            if (user && v.token == ParseToken::Str)
            {
                candidateId = v.Text();
            }
        }
        else if (member == "token")
        {
            if (user && v.token == ParseToken::Str)
            {
                candidateToken = v.Text();
            }
        }
        else if (member == "fullSync")
        {
            // The presence of the member decides; its value is not read.
            fullSync = true;
        }
        else if (member == "dev" && integer)
        {
            dev = v.Int() > 0;
        }
        else if (member == "devhash")
        {
            if (user)
            {
                const std::string mine = DeviceHelper::GetDeviceHash("").substr(0, 7);
                if (v.token != ParseToken::Str || v.Text() != mine)
                {
                    if (ServerMessenger* m = messenger.get())
                    {
                        m->OnPlayingOnAnotherDevice();
                    }
                }
            }
        }
        else if (member == "resetCount" && integer)
        {
            if (user)
            {
                resetCount = static_cast<std::int32_t>(v.Int());
            }
        }
        else if (member == "_custom")
        {
            if (result != nullptr && v.token == ParseToken::Brace)
            {
                const ParseNode::List& custom = v.Children();
                for (std::size_t c = 0; c + 1 < custom.size(); ++c)
                {
                    if (custom[c].token == ParseToken::Let)
                    {
                        (*result)[std::string(custom[c].Text())] = custom[c + 1];
                        ++c;
                    }
                }
            }
        }
        else if ((member == "created" || member == "reset") && integer)
        {
            (member == "created" ? created : reset) = v.Int();
        }
        else if (v.token == ParseToken::Brace)
        {
            MergeSection(member, v.Children(), changes, seen, count, lists);
        }
    }

    // Id and token are taken only as a pair, so half an identity is never stored. Only the user
    // model fills them in.
    if (candidateId && candidateToken && (*candidateId != uniqueId || *candidateToken != token))
    {
        uniqueId = *candidateId;
        token = *candidateToken;
        StoreUserIdentity();
    }
    if (fullSync)
    {
        // Into a record made in the server's order, the sections come in the order made.
        if (!std::is_sorted(seen.begin(), seen.end()))
        {
            std::sort(seen.begin(), seen.end());
        }
        // Collected first, because RemoveSection erases from the list being walked.
        std::vector<DataSection*> gone;
        for (const auto& [seq, section] : order_)
        {
            if (!std::binary_search(seen.begin(), seen.end(), seq))
            {
                gone.push_back(section.get());
            }
        }
        for (DataSection* section : gone)
        {
            // Removal gives up the dataset's own references, so this one keeps the section alive
            // while listeners are told.
            std::shared_ptr<DataSection> keep = byName_.at(section->name).section;
            RemoveSection(*section);
            Tell(SectionChange::Deleted, section);
            ++count;
        }
    }
    // One Finish closes the whole batch. The count takes in merged sections whether or not a value
    // differed.
    if (count > 0)
    {
        Tell(SectionChange::Finish, nullptr);
        lastChange = TimeHelper::now();
    }
    lastSync = TimeHelper::now();
}

void Dataset::MergeSection(std::string_view name, ParseNode::List members,
                           std::vector<DataChange>* changes, std::vector<std::uint64_t>& seen,
                           int& count, ParseTreeArena& lists)
{
    DataSection* found = GetSection(name);
    std::shared_ptr<DataSection> section;
    std::optional<std::string_view> renamed;  // the reply's name, where it is not the section's
    if (found == nullptr)
    {
        // Noted beforehand, since MakeSection tells listeners, and one that makes a section of its
        // own would move the counter on.
        const std::uint64_t seq = nextSeq_ + 1;  // the number the section is made with
        section = MakeSection(name);
        if (section == nullptr)
        {
            return;
        }
        seen.push_back(seq);
    }
    else
    {
        if (found->name != name)
        {
            // Merged under its id or type: it is as present in the reply as under its own name.
            renamed = name;
        }
        const Entry& entry = byName_.at(found->name);
        section = entry.section;
        seen.push_back(entry.seq);
    }
    ++count;
    if (section->values.empty())
    {
        section->values.reserve(CellsIn(members));
    }
    auto cursor = section->values.begin();
    // Kept between merges: from here to the lay-out nothing calls out, so no other merge can
    // use it meanwhile.
    static thread_local std::vector<PendingList> pending;
    pending.clear();
    // Has to run before listeners are told, on both ways out: until then the cells with new lists
    // are empty.
    const auto layOut = [&]
    {
        if (!pending.empty())
        {
            LayOutLists(*section, pending, changes, lists);
            pending.clear();
        }
    };
    for (std::size_t k = 0; k < members.size(); ++k)
    {
        if (members[k].token != ParseToken::Let)
        {
            continue;
        }
        const std::string_view key = members[k].Text();
        // The section goes at once and the members after this one are ignored. The local shared
        // pointer keeps it alive for the listeners.
        if (key == "$delete")
        {
            layOut();
            RemoveSection(*section);
            Tell(SectionChange::Deleted, section.get());
            return;
        }
        static const ParseNode kMissing;
        const ParseNode& v = k + 1 < members.size() ? members[++k] : kMissing;
        DataValue& cell = NextCell(*section, cursor, key);
        if (changes != nullptr)
        {
            // The record holds the old value first, so the cell cannot overwrite it in place.
            // Made in place: assigning into default-made texts costs several times more.
            changes->emplace_back(key, section, cell.value, renamed);
        }
        if (v.token == ParseToken::Brace || v.token == ParseToken::Bracket)
        {
            // Lists the cell holds already are kept, whoever else shares them.
            cell.type = v.token == ParseToken::Brace ? DataType::Dictionary : DataType::List;
            const auto* held = std::get_if<std::shared_ptr<DataValue::NodeList>>(&cell.value);
            // Equal content keeps the old block and its pointer, so whoever shares the list still
            // sees the same one. The change is recorded all the same, with equal old and new
            // values.
            if (held != nullptr && *held != nullptr && ParseNode::Same((*held)->List(), v.Children()))
            {
                if (changes != nullptr)
                {
                    changes->back().newv = cell.value;
                }
                continue;
            }
            // NextCell leaves the cursor one past the cell it returned, hence the minus one.
            const auto at = static_cast<std::size_t>(cursor - section->values.begin()) - 1;
            pending.push_back(
                {key, at, v.Children(), changes != nullptr ? changes->size() - 1 : 0, {}});
            if (!std::holds_alternative<std::monostate>(cell.value))
            {
                // Emptying the cell marks it as waiting: LayOutLists fills only cells without a
                // value, so a scalar that arrives later in the reply for the same key is not
                // overwritten.
                pending.back().old = std::exchange(cell.value, std::monostate{});
            }
        }
        else if (AssignCell(cell, v) && changes != nullptr)
        {
            changes->back().newv = cell.value;
        }
    }
    layOut();
    Tell(SectionChange::Modified, section.get());
}

// ---- sections ----

DataSection* Dataset::GetSection(std::string_view name) const
{
    // The full name goes before the id and the id before the type. With "chapter_12" and then
    // "chapter_13" made, "13" finds the second, and "chapter" finds the first, as the oldest of
    // its type.
    if (auto it = byName_.find(name); it != byName_.end())
    {
        return it->second.section.get();
    }
    if (auto it = byId_.find(name); it != byId_.end())
    {
        return it->second.first;
    }
    if (auto it = byType_.find(name); it != byType_.end())
    {
        return it->second.first;
    }
    return nullptr;
}

// Gives null when the name is taken. The dataset keeps ownership of the section.
DataSection* Dataset::CreateSection(std::string_view name)
{
    return MakeSection(name).get();
}

std::shared_ptr<DataSection> Dataset::MakeSection(std::string_view name)
{
    auto [at, fresh] = byName_.try_emplace(std::string(name));
    if (!fresh)
    {
        Debug::LogError("section already exists: " + at->first);
        return nullptr;
    }
    auto section = std::make_shared<DataSection>(at->first, this);
    // Numbers only grow and are not reused, so appending keeps order_ sorted, which the binary
    // search in RemoveSection depends on.
    const std::uint64_t seq = ++nextSeq_;
    DataSection* raw = section.get();
    at->second = Entry{section, seq};
    order_.emplace_back(seq, section);
    byId_[raw->id].Add(seq, raw);
    if (raw->type)
    {
        byType_[*raw->type].Add(seq, raw);
    }
    // Told last, so that a listener can already find the section by name, id or type.
    Tell(SectionChange::Added, raw);
    return section;
}

void Dataset::RemoveSection(DataSection& section)
{
    auto it = byName_.find(section.name);
    // Comparing the address as well protects a newer section of the same name when an already
    // removed one is passed in. Listeners are not told here; that is left to the callers.
    if (it == byName_.end() || it->second.section.get() != &section)
    {
        return;
    }
    const std::uint64_t seq = it->second.seq;
    auto unindex = [seq](Index& index, const std::string& key)
    {
        auto at = index.find(key);
        if (at != index.end() && at->second.Remove(seq))
        {
            index.erase(at);
        }
    };
    unindex(byId_, section.id);
    if (section.type)
    {
        unindex(byType_, *section.type);
    }
    // Someone may still hold the section; with the link cleared, a later Set on it no longer marks
    // this dataset.
    section.dataset = nullptr;
    // The caller's reference may depend on the dataset's ownership, so the section is held until
    // the function ends.
    std::shared_ptr<DataSection> keep = std::move(it->second.section);
    byName_.erase(it);
    const auto place = std::lower_bound(order_.begin(), order_.end(), seq,
                                        [](const auto& entry, std::uint64_t s) { return entry.first < s; });
    if (place != order_.end() && place->first == seq)
    {
        order_.erase(place);
    }
}

// The oldest section sits in first and later ones follow in rest by ascending number, so a key
// with a single section needs no list.
void Dataset::SectionsOf::Add(std::uint64_t seq, DataSection* section)
{
    if (first == nullptr)
    {
        first = section;
        firstSeq = seq;
    }
    else
    {
        if (rest.empty())
        {
            rest.reserve(7);  // a type names many sections: grow from a few at once
        }
        rest.emplace_back(seq, section);  // sequence numbers only grow
    }
}

bool Dataset::SectionsOf::Remove(std::uint64_t seq)
{
    if (first != nullptr && firstSeq == seq)
    {
        if (rest.empty())
        {
            first = nullptr;
            return true;
        }
        // The next oldest moves up: with numbers 3, 5 and 9, removing 3 leaves 5 in first and 9 in
        // rest. False tells the caller that the key is still in use.
        std::tie(firstSeq, first) = rest.front();
        rest.erase(rest.begin());
        return false;
    }
    std::erase_if(rest, [seq](const auto& entry) { return entry.first == seq; });
    return first == nullptr;
}

void Dataset::RemoveAllSections()
{
    // Works from a copy that shares ownership, since each removal changes order_ and listeners are
    // still given the section afterwards.
    std::vector<std::shared_ptr<DataSection>> all;
    for (const auto& [seq, section] : order_)
    {
        all.push_back(section);
    }
    for (const auto& section : all)
    {
        RemoveSection(*section);
        Tell(SectionChange::Deleted, section.get());
    }
    byName_.clear();
    order_.clear();
    byId_.clear();
    byType_.clear();
}

void Dataset::EnumSections(const std::optional<std::string>& type,
                           const EnumSectionsCallback& cb) const
{
    // The callback may add or remove sections: it runs over a snapshot, in the order of creation,
    // that keeps each section alive. Without a type all are listed; with one, sections that have
    // no type are left out.
    std::vector<std::shared_ptr<DataSection>> list;
    list.reserve(order_.size());
    for (const auto& [seq, section] : order_)
    {
        if (!type || section->type == *type)
        {
            list.push_back(section);
        }
    }
    for (const auto& section : list)
    {
        cb(*section);
    }
}

const Dataset::DataChange* Dataset::FindChange(std::string_view sect, std::string_view key,
                                               const std::vector<DataChange>& changes)
{
    for (const DataChange& c : changes)
    {
        if (c.key() == key && c.sect() == sect)
        {
            return &c;
        }
    }
    return nullptr;
}

// ---- listeners ----

Dataset::ListenerHandle Dataset::AddOnSectionChange(OnSectionChange listener)
{
    // The list is replaced, never edited in place, so a Tell under way goes on over the list it
    // started with and a new listener first hears the next event.
    auto next = std::make_shared<std::vector<Listener>>(*listeners_);
    const ListenerHandle handle = ++nextListener_;
    next->push_back({handle, std::move(listener)});
    listeners_ = std::move(next);
    return handle;
}

void Dataset::RemoveOnSectionChange(ListenerHandle handle)
{
    // A listener removed during a Tell may still be called once more in that round. An unknown
    // handle changes nothing.
    auto next = std::make_shared<std::vector<Listener>>(*listeners_);
    std::erase_if(*next, [&](const Listener& l) { return l.handle == handle; });
    listeners_ = std::move(next);
}

Dataset::ListenerHandle Dataset::Subscribe(OnSectionChange listener)
{
    // Registered first, then brought up to date: existing sections are replayed to this listener
    // alone as Added and Modified, with one Finish at the end, also when there are none.
    const ListenerHandle handle = AddOnSectionChange(listener);
    std::vector<std::shared_ptr<DataSection>> list;
    for (const auto& [seq, section] : order_)
    {
        list.push_back(section);
    }
    for (const auto& section : list)
    {
        TellOne(listener, SectionChange::Added, section.get());
        TellOne(listener, SectionChange::Modified, section.get());
    }
    TellOne(listener, SectionChange::Finish, nullptr);
    return handle;
}

void Dataset::TellOne(const OnSectionChange& fn, SectionChange change, DataSection* section)
{
    if (fn)
    {
        Guarded("section listener", [&] { fn(change, section); });
    }
}

void Dataset::Tell(SectionChange change, DataSection* section) const
{
    // Holding the list keeps it alive while a listener adds or removes others. Each call is
    // guarded, so one that throws does not keep the rest from being told.
    const std::shared_ptr<const std::vector<Listener>> list = listeners_;
    for (const Listener& l : *list)
    {
        TellOne(l.fn, change, section);
    }
}

}  // namespace Kv4
