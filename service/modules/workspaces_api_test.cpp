// Workspaces, sharing and the synchronisation of shared records over real HTTP, on both backends.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

// Fixture parameterised by backend through TEST_P, so each test starts a fresh service with only
// `owner_` registered.
class WorkspacesApi : public ApiTest {
 protected:
  // `start` runs before `signUp` here, and every test can rely on `owner_` already holding a valid
  // token.
  void SetUp() override {
    Settings settings;
    settings.rateLimitScale = 100;  // one client address signs up every account here
    start(settings);
    owner_ = signUp("owner@example.com", "abcd1234");
  }

  // Both read fields of a sign-up answer and convert the Json values to std::string.
  static std::string token(const Json& who) { return who["access_token"]; }
  static std::string idOf(const Json& who) { return who["user_id"]; }

  // Every authenticated request goes through here; the body defaults to null, so GET and DELETE
  // callers can leave it out.
  HttpReply as(const Json& who, const std::string& method, const std::string& path,
               const Json& body = nullptr) {
    return call(method, path, body, token(who));
  }

  // The created workspace comes back under "sub_account"; `ok` gives the reply's body, so a
  // refusal does not come back here as a value.
  Json createWorkspace(const Json& who, const std::string& name, const std::string& color) {
    return ok(as(who, "POST", "/sub-accounts", {{"name", name}, {"color", color}}))["sub_account"];
  }
  // Returns the raw reply rather than its body, so tests can check both accepted and refused
  // invitations.
  HttpReply invite(const Json& who, const std::string& workspaceId, const std::string& email) {
    return as(who, "POST", "/shares", {{"workspace_id", workspaceId}, {"email", email}});
  }
  Json shares(const Json& who) { return ok(as(who, "GET", "/shares")); }
  // The id of the invitation into the workspace addressed to `who`.
  std::string invitationFor(const Json& who, const std::string& workspaceId) {
    // Looks at the invitations from the member's side ("joined") and matches on workspace id, so
    // it finds pending and active shares alike.
    const Json joined = shares(who)["joined"];
    for (const Json& s : joined)
      if (s["workspace_id"] == workspaceId) return s["id"];
    // A non-fatal failure: the returned "missing" id makes the follow-up accept or decline fail
    // visibly instead of stopping the test.
    ADD_FAILURE() << "no invitation into " << workspaceId;
    return "missing";
  }
  // Invites `member` into the owner's workspace and accepts: the share id.
  std::string join(const Json& member, const std::string& workspaceId) {
    // The order matters: the owner invites using the e-mail from the member's sign-up answer, then
    // the member looks up its own share id, then accepts.
    ok(invite(owner_, workspaceId, member["email"]));
    const std::string id = invitationFor(member, workspaceId);
    ok(as(member, "POST", "/shares/" + id + "/accept"));
    return id;
  }

  // Builds one sync row; an empty `workspace` means the author's own data, and `deleted_at` null
  // marks a live record. `created_at` is fixed, so only `updatedAt` and `content` vary between
  // versions.
  Json record(const std::string& id, const Json& author, const std::string& workspace,
              std::int64_t updatedAt, const std::string& content = "内容") {
    return {{"id", id},
            {"user_id", author["user_id"]},
            {"content", content},
            {"sub_account_id", workspace},
            {"created_at", 1000},
            {"updated_at", updatedAt},
            {"deleted_at", nullptr}};
  }
  // `arrays` maps array names such as "tasks" to record lists; the answer echoes accepted records
  // per array and lists refusals under "rejected", each with an error_code.
  Json push(const Json& who, const Json& arrays) {
    return ok(call("POST", "/sync/push", arrays, token(who)));
  }
  // A `since` of 0 asks for everything visible to the caller; the answer's "server_time" is what
  // the tests keep as the next cursor.
  Json pull(const Json& who, std::int64_t since) {
    return ok(call("POST", "/sync/pull", {{"since", since}}, token(who)));
  }
  // Collects ids into a set, so comparisons ignore the order in which pull returns records.
  static std::set<std::string> ids(const Json& list) {
    std::set<std::string> out;
    for (const Json& r : list) out.insert(r["id"].get<std::string>());
    return out;
  }

  // Every stored row that sharing and synchronisation keep, as text: a refused call must leave
  // it as it was.
  std::string storedState() {
    // Each query has an ORDER BY, so the text is the same whenever the rows are; sync_clock is
    // included so a call that only advanced the clock would still show up as a change.
    std::string out;
    for (const char* query :
         {"SELECT kind, id, scope, change_seq, body FROM sync_records ORDER BY kind, id",
          "SELECT kind, id, scope, change_seq FROM sync_departures ORDER BY kind, id, scope",
          "SELECT id, name, color, updated_at, deleted_at FROM workspaces ORDER BY id",
          "SELECT id, member_email_key, member_id, status, joined_seq, updated_at"
          " FROM workspace_shares ORDER BY id",
          "SELECT value FROM sync_clock"}) {
      for (const Row& row : service_->database().run(query).rows) {
        // The "|" after each value keeps adjacent columns apart: "ab"+"c" and "a"+"bc" give
        // different text.
        for (std::size_t i = 0; i < row.size(); ++i) out += row.text(i) + "|";
        out += "\n";
      }
    }
    return out;
  }

  // Returns "" when no such row exists; the tests expect values of the form "ws:<workspace id>" or
  // "user:<user id>".
  std::string scopeOf(const std::string& kind, const std::string& id) {
    const auto r = service_->database().run(
        "SELECT scope FROM sync_records WHERE kind = $1 AND id = $2", {kind, id});
    return r.empty() ? "" : r.first().text(0);
  }

  // The owner's sign-up answer; its access_token, user_id and email are read by the helpers above.
  Json owner_;
};

TEST_P(WorkspacesApi, WorkspacesAreCreatedListedRenamedAndDeletedByTheirOwnerOnly) {
  // The padded name is stored trimmed, as the next assertions check.
  const Json work = createWorkspace(owner_, "  工作  ", "#0d9488");
  // Advancing one second before checking makes `work`'s created_at equal to nowMs() - 1000.
  clock_.advance(std::chrono::seconds(1));
  const Json home = createWorkspace(owner_, "家庭", "#F43F5E");
  EXPECT_EQ(work["name"], "工作");
  EXPECT_EQ(work["user_id"], owner_["user_id"]);
  EXPECT_EQ(work["color"], "#0d9488");
  EXPECT_EQ(work["created_at"], clock_.nowMs() - 1000);
  EXPECT_EQ(work["updated_at"], work["created_at"]);
  // Only the length of the generated id is fixed here (36 characters), plus uniqueness against
  // `home`.
  EXPECT_EQ(work["id"].get<std::string>().size(), 36u);
  EXPECT_NE(work["id"], home["id"]);
  std::vector<std::string> keys;
  // Collecting the keys in order checks both which fields the answer carries and their order.
  for (const auto& [k, v] : work.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "user_id", "name", "color", "created_at",
                                            "updated_at"}));
  // The list gives the workspaces in creation order, and each entry equals the object the create
  // call returned.
  EXPECT_EQ(ok(as(owner_, "GET", "/sub-accounts"))["sub_accounts"], Json::array({work, home}));

  // Another account can neither see, rename nor delete them: answered as unknown.
  const Json other = signUp("other@example.com", "abcd1234");
  EXPECT_EQ(ok(as(other, "GET", "/sub-accounts"))["sub_accounts"], Json::array());
  const std::string workPath = "/sub-accounts/" + work["id"].get<std::string>();
  // Snapshot taken so that the three refused calls below can be shown to store nothing.
  const std::string before = storedState();
  // Another account's workspace answers exactly like a nonexistent id, and `failure` gives back
  // the localised message.
  EXPECT_EQ(failure(as(other, "PUT", workPath, {{"name", "偷改"}}), 404, "workspace_not_found"),
            "工作空间不存在");
  failure(as(other, "DELETE", workPath), 404, "workspace_not_found");
  failure(as(owner_, "PUT", "/sub-accounts/no-such-id", {{"name", "x"}}), 404,
          "workspace_not_found");
  EXPECT_EQ(storedState(), before);

  // Renaming: either field alone, or both; the answer is what is stored.
  clock_.advance(std::chrono::seconds(1));
  // A rename answers with just the resulting name and colour: the omitted field is kept and the
  // new name is trimmed.
  EXPECT_EQ(ok(as(owner_, "PUT", workPath, {{"name", " 公司 "}})),
            Json({{"name", "公司"}, {"color", "#0d9488"}}));
  EXPECT_EQ(ok(as(owner_, "PUT", workPath, {{"color", "#3B82F6"}})),
            Json({{"name", "公司"}, {"color", "#3B82F6"}}));
  EXPECT_EQ(ok(as(owner_, "PUT", workPath, {{"name", "办公"}, {"color", "#10b981"}})),
            Json({{"name", "办公"}, {"color", "#10b981"}}));
  const Json listed = ok(as(owner_, "GET", "/sub-accounts"))["sub_accounts"][0];
  EXPECT_EQ(listed["name"], "办公");
  EXPECT_EQ(listed["updated_at"], clock_.nowMs());
  EXPECT_EQ(listed["created_at"], work["created_at"]);

  // Deletion keeps the row but the workspace is gone for every endpoint.
  ok(as(owner_, "DELETE", workPath));
  EXPECT_EQ(ok(as(owner_, "GET", "/sub-accounts"))["sub_accounts"], Json::array({home}));
  failure(as(owner_, "DELETE", workPath), 404, "workspace_not_found");
  failure(as(owner_, "PUT", workPath, {{"name", "复活"}}), 404, "workspace_not_found");
  failure(invite(owner_, work["id"], "other@example.com"), 404, "workspace_not_found");
  EXPECT_EQ(count("workspaces"), 2);

  // The body is an empty object, which POST /sub-accounts would otherwise refuse with 400; getting
  // 401 shows that authentication is checked before anything else.
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", "/sub-accounts"},
                                                        {"POST", "/sub-accounts"},
                                                        {"PUT", workPath},
                                                        {"DELETE", workPath},
                                                        {"GET", "/shares"},
                                                        {"POST", "/shares"},
                                                        {"POST", "/shares/x/accept"},
                                                        {"POST", "/shares/x/decline"},
                                                        {"DELETE", "/shares/x"}})
    failure(call(method, path, Json::object()), 401, "unauthorized");
}

TEST_P(WorkspacesApi, InvalidNamesColoursAndAddressesAreRefusedNamingTheField) {
  const Json ws = createWorkspace(owner_, "工作", "#0d9488");
  const std::string path = "/sub-accounts/" + ws["id"].get<std::string>();
  // 32 copies of a three-byte UTF-8 character, 96 bytes in all, so the limit is counted in
  // characters.
  std::string name32;
  for (int i = 0; i < 32; ++i) name32 += "空";
  // At the limit: 32 characters, whatever their bytes; an emoji is one.
  EXPECT_EQ(createWorkspace(owner_, name32, "#ABCDEF")["name"], name32);
  // The emoji takes four bytes but counts as one character, giving exactly 32.
  EXPECT_EQ(createWorkspace(owner_, "😀" + std::string(31, 'a'), "#abcdef")["name"],
            "😀" + std::string(31, 'a'));
  // Snapshot after the two valid creations; none of the refused cases below may change it.
  const std::string before = storedState();

  // Each case gives the body, the expected status and error code, and the field the error names in
  // data.field.
  const struct {
    Json body;
    int status;
    const char* code;
    const char* field;
  } cases[] = {
      {{{"name", ""}, {"color", "#0d9488"}}, 400, "invalid_workspace_name", "name"},
      {{{"color", "#0d9488"}}, 400, "invalid_workspace_name", "name"},
      {{{"name", "   "}, {"color", "#0d9488"}}, 400, "invalid_workspace_name", "name"},
      {{{"name", name32 + "x"}, {"color", "#0d9488"}}, 400, "invalid_workspace_name", "name"},
      {{{"name", "a\tb"}, {"color", "#0d9488"}}, 400, "invalid_workspace_name", "name"},
      {{{"name", "工作"}, {"color", ""}}, 400, "invalid_workspace_color", "color"},
      {{{"name", "工作"}}, 400, "invalid_workspace_color", "color"},
      {{{"name", "工作"}, {"color", "0d9488"}}, 400, "invalid_workspace_color", "color"},
      {{{"name", "工作"}, {"color", "#0d948"}}, 400, "invalid_workspace_color", "color"},
      {{{"name", "工作"}, {"color", "#0d94888"}}, 400, "invalid_workspace_color", "color"},
      {{{"name", "工作"}, {"color", "#0d948g"}}, 400, "invalid_workspace_color", "color"},
      {{{"name", "工作"}, {"color", " #0d9488"}}, 400, "invalid_workspace_color", "color"},
      {{{"name", "工作"}, {"color", "red"}}, 400, "invalid_workspace_color", "color"},
      {{{"name", 7}, {"color", "#0d9488"}}, 400, "invalid_field", "name"},
      {{{"name", "工作"}, {"color", Json::array()}}, 400, "invalid_field", "color"},
  };
  // Every case is a create; the same body is also tried as a rename whenever it carries the field
  // in error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const HttpReply r = as(owner_, "POST", "/sub-accounts", c.body);
    // `failure` gives the error message, which must not be empty for any case.
    EXPECT_FALSE(failure(r, c.status, c.code).empty());
    EXPECT_EQ(r.json()["data"]["field"], c.field);
    // A rename checks the fields it is given (one left out is kept as it is).
    if (c.body.contains(c.field)) failure(as(owner_, "PUT", path, c.body), c.status, c.code);
  }
  // The exact message for a name over the limit.
  EXPECT_EQ(
      failure(as(owner_, "POST", "/sub-accounts", {{"name", name32 + "x"}, {"color", "#0d9488"}}),
              400, "invalid_workspace_name"),
      "工作空间名称须为 1–32 个字");

  // A non-string address fails with the generic invalid_field code, while malformed strings get
  // invalid_email; both name the field "email".
  const struct {
    Json email;
    const char* code;
  } addresses[] = {
      {"", "invalid_email"},        {"abc", "invalid_email"},      {"a@b", "invalid_email"},
      {"a @b.cn", "invalid_email"}, {"<a@b.cn>", "invalid_email"}, {"a@@b.cn", "invalid_email"},
      {42, "invalid_field"},
  };
  // Each of these invitations targets a valid workspace, so the refusal comes from the address
  // alone.
  for (const auto& a : addresses) {
    SCOPED_TRACE(a.email.dump());
    const HttpReply r =
        as(owner_, "POST", "/shares", {{"workspace_id", ws["id"]}, {"email", a.email}});
    failure(r, 400, a.code);
    EXPECT_EQ(r.json()["data"]["field"], "email");
  }
  // Without workspace_id the invite is refused before the address is looked at.
  failure(as(owner_, "POST", "/shares", {{"email", "friend@example.com"}}), 400,
          "workspace_required");
  // Overlong (129 characters) or control-character ids answer 404 like any unknown id, not 400.
  for (const std::string& bad : {std::string(129, 'w'), std::string("w\x01")})
    failure(invite(owner_, bad, "friend@example.com"), 404, "workspace_not_found");
  failure(as(owner_, "POST", "/shares/" + std::string(129, 's') + "/accept"), 404,
          "share_not_found");
  failure(as(owner_, "DELETE", "/sub-accounts/" + std::string(129, 'w')), 404,
          "workspace_not_found");
  // None of the refused requests changed any stored row.
  EXPECT_EQ(storedState(), before);
}

TEST_P(WorkspacesApi, InvitationsCountPendingAndActiveAgainstFiveAndFreeTheirPlaceWhenRemoved) {
  const Json ws = createWorkspace(owner_, "工作", "#0d9488");
  const std::string wsId = ws["id"];
  const Json bob = signUp("bob@example.com", "abcd1234");

  // The self-invite check ignores case and surrounding spaces.
  EXPECT_EQ(failure(invite(owner_, wsId, " OWNER@Example.com "), 400, "cannot_invite_self"),
            "不能邀请自己");
  const Json pending = ok(invite(owner_, wsId, " Bob@Example.com "))["share"];
  EXPECT_EQ(pending["member_email"], "Bob@Example.com");
  EXPECT_EQ(pending["status"], "pending");
  EXPECT_EQ(pending["workspace_name"], "工作");
  EXPECT_EQ(pending["workspace_color"], "#0d9488");
  EXPECT_EQ(pending["owner_user_id"], owner_["user_id"]);
  EXPECT_EQ(pending["owner_email"], "owner@example.com");
  // Duplicate detection ignores case.
  EXPECT_EQ(failure(invite(owner_, wsId, "bob@EXAMPLE.com"), 409, "already_invited"),
            "已邀请过该邮箱");
  // Addresses without an account yet wait as pending.
  for (const char* email : {"c@example.com", "d@example.com", "e@example.com"})
    ok(invite(owner_, wsId, email));
  // Bob accepts with the id from the owner's invite answer; no lookup from his side is needed.
  ok(as(bob, "POST", "/shares/" + pending["id"].get<std::string>() + "/accept"));
  failure(invite(owner_, wsId, "bob@example.com"), 409, "already_invited");  // active counts too
  // Bob (active) plus c, d, e and f (pending) fill the five places.
  ok(invite(owner_, wsId, "f@example.com"));

  const std::string before = storedState();
  // The sixth invitation is refused with the limit in data.limit, and nothing is stored.
  const HttpReply sixth = invite(owner_, wsId, "g@example.com");
  EXPECT_EQ(failure(sixth, 409, "member_limit"), "每个工作空间最多共享给 5 人");
  EXPECT_EQ(sixth.json()["data"]["limit"], 5);
  EXPECT_EQ(storedState(), before);
  // The limit is per workspace.
  const Json other = createWorkspace(owner_, "家庭", "#f43f5e");
  // The other workspace counts its own places, so g may be invited there.
  ok(invite(owner_, other["id"], "g@example.com"));

  // The owner's list: every share of the workspace, in invitation order, with its status.
  std::vector<std::string> listed;
  // "owned" spans all of the owner's workspaces: g's share is in 家庭, not 工作.
  const Json owned = shares(owner_)["owned"];
  for (const Json& s : owned)
    listed.push_back(s["member_email"].get<std::string>() + " " + s["status"].get<std::string>());
  EXPECT_EQ(listed, (std::vector<std::string>{"Bob@Example.com active", "c@example.com pending",
                                              "d@example.com pending", "e@example.com pending",
                                              "f@example.com pending", "g@example.com pending"}));

  // An address that registers later finds its invitation; declining frees the place and the
  // owner may invite it again.
  const Json carol = signUp("c@example.com", "abcd1234");
  const std::string carolShare = invitationFor(carol, wsId);
  // Declining answers with the share's id, and the share leaves the member's joined list.
  EXPECT_EQ(ok(as(carol, "POST", "/shares/" + carolShare + "/decline"))["id"], carolShare);
  EXPECT_EQ(shares(carol)["joined"], Json::array());
  failure(as(carol, "POST", "/shares/" + carolShare + "/accept"), 404, "share_not_found");
  // Carol's decline left four places, g fills the fifth, so c is refused again.
  ok(invite(owner_, wsId, "g@example.com"));
  failure(invite(owner_, wsId, "c@example.com"), 409, "member_limit");
  // Revoking frees a place as well.
  std::string dShare;
  const Json ownedNow = shares(owner_)["owned"];
  for (const Json& s : ownedNow)
    if (s["member_email"] == "d@example.com") dShare = s["id"];
  // Revoking d drops the count to four, and revoking again answers 404.
  ok(as(owner_, "DELETE", "/shares/" + dShare));
  failure(as(owner_, "DELETE", "/shares/" + dShare), 404, "share_not_found");
  // A declined address may be invited again; it gets a new share id, which Carol then finds as
  // hers.
  const Json again = ok(invite(owner_, wsId, "C@example.com"))["share"];
  EXPECT_EQ(again["status"], "pending");
  EXPECT_NE(again["id"], carolShare);
  EXPECT_EQ(invitationFor(carol, wsId), again["id"]);
}

// Who may do what to a shared workspace: each actor tries each action; refusals answer like a
// missing workspace or share and leave every stored row as it was.
TEST_P(WorkspacesApi, EachActorGetsExactlyTheAccessItsMembershipGives) {
  // The workspace id is read once and kept as `ws` for the rest of the test.
  const std::string wsId = createWorkspace(owner_, "工作", "#0d9488")["id"];
  const std::string ws = wsId;
  // The shared task exists before any membership, so the pull action tests visibility of earlier
  // data.
  push(owner_, {{"tasks", Json::array({record("t-shared", owner_, ws, 1000)})}});

  const Json stranger = signUp("stranger@example.com", "abcd1234");
  const Json pending = signUp("pending@example.com", "abcd1234");
  const Json declined = signUp("declined@example.com", "abcd1234");
  const Json revoked = signUp("revoked@example.com", "abcd1234");
  const Json active = signUp("active@example.com", "abcd1234");
  // Each account below ends in a different state: pending, declined, revoked (joined then removed
  // by the owner) and active.
  ok(invite(owner_, ws, "pending@example.com"));
  ok(invite(owner_, ws, "declined@example.com"));
  ok(as(declined, "POST", "/shares/" + invitationFor(declined, ws) + "/decline"));
  ok(as(owner_, "DELETE", "/shares/" + join(revoked, ws)));
  join(active, ws);
  // Someone else's invitation, and a share the owner may revoke.
  ok(invite(owner_, ws, "invitee@example.com"));
  const Json invitee = signUp("invitee@example.com", "abcd1234");
  const std::string inviteeShare = invitationFor(invitee, ws);
  // A pending share the owner revokes in its row of the table; every other row must fail to revoke
  // it.
  std::string extraShare = ok(invite(owner_, ws, "extra@example.com"))["share"]["id"];

  // Incremented by each push action, so every attempt has a fresh id and a newer updated_at.
  std::int64_t version = 2000;
  // A rejection wins; otherwise the push counts as stored only if the answer echoes the record
  // unchanged.
  const auto outcomeOfPush = [&](const Json& who, const Json& rec) -> std::string {
    const Json answer = push(who, {{"tasks", Json::array({rec})}});
    if (!answer["rejected"].empty())
      return "rejected " + answer["rejected"][0]["error_code"].get<std::string>();
    return answer["tasks"] == Json::array({rec}) ? "stored" : "not stored";
  };
  // Non-200 replies are reduced to "status error_code" for comparison with the table.
  const auto outcomeOf = [&](const HttpReply& r) -> std::string {
    if (r.status == 200) return "ok";
    return std::to_string(r.status) + " " + r.json().value("error_code", "");
  };
  const std::function<std::string(const Json&)> actions[] = {
      [&](const Json& who) {
        // Pulls from 0 and only asks whether the shared task is visible.
        return ids(pull(who, 0)["tasks"]).contains("t-shared") ? "sees" : "none";
      },
      [&](const Json& who) {
        ++version;
        // A new task written by the actor in the workspace.
        return outcomeOfPush(who, record("t-new-" + std::to_string(version), who, ws, version));
      },
      [&](const Json& who) {
        // An edit of the owner's shared task, keeping the owner as its user_id.
        return outcomeOfPush(who, record("t-shared", owner_, ws, ++version, "改"));
      },
      [&](const Json& who) { return outcomeOf(invite(who, ws, "newcomer@example.com")); },
      [&](const Json& who) {
        return outcomeOf(as(who, "POST", "/shares/" + inviteeShare + "/accept"));
      },
      [&](const Json& who) { return outcomeOf(as(who, "DELETE", "/shares/" + extraShare)); },
      [&](const Json& who) {
        const Json s = shares(who);
        std::string seen = "owned " + std::to_string(s["owned"].size()) + ", joined";
        for (const Json& j : s["joined"]) seen += " " + j["status"].get<std::string>();
        return seen;
      },
  };
  // Names in the same order as `actions`, used only in the trace.
  const char* actionNames[] = {"pull",   "push new", "push edit", "invite",
                               "accept", "revoke",   "shares"};
  // In the owner's row the shares list shows 4: pending, active and invitee, plus newcomer just
  // invited, with extra just revoked; the declined and revoked shares are not listed.
  const struct {
    const char* name;
    const Json& who;
    std::vector<std::string> expected;
  } table[] = {
      {"stranger",
       stranger,
       {"none", "rejected workspace_forbidden", "rejected workspace_forbidden",
        "404 workspace_not_found", "404 share_not_found", "404 share_not_found",
        "owned 0, joined"}},
      {"pending member",
       pending,
       {"none", "rejected workspace_forbidden", "rejected workspace_forbidden",
        "404 workspace_not_found", "404 share_not_found", "404 share_not_found",
        "owned 0, joined pending"}},
      {"declined member",
       declined,
       {"none", "rejected workspace_forbidden", "rejected workspace_forbidden",
        "404 workspace_not_found", "404 share_not_found", "404 share_not_found",
        "owned 0, joined"}},
      {"revoked member",
       revoked,
       {"none", "rejected workspace_forbidden", "rejected workspace_forbidden",
        "404 workspace_not_found", "404 share_not_found", "404 share_not_found",
        "owned 0, joined"}},
      {"active member",
       active,
       {"sees", "stored", "stored", "404 workspace_not_found", "404 share_not_found",
        "404 share_not_found", "owned 0, joined active"}},
      // Last, as its successful calls change what the rows above would meet.
      {"owner",
       owner_,
       {"sees", "stored", "stored", "ok", "404 share_not_found", "ok", "owned 4, joined"}},
  };
  // Each action runs against a fresh snapshot; any outcome other than "stored" or "ok" must leave
  // every table as it was.
  for (const auto& row : table) {
    for (std::size_t a = 0; a < std::size(actions); ++a) {
      SCOPED_TRACE(std::string(row.name) + " × " + actionNames[a]);
      const std::string before = storedState();
      const std::string outcome = actions[a](row.who);
      EXPECT_EQ(outcome, row.expected[a]);
      const bool changes = outcome == "stored" || outcome == "ok";
      if (!changes) {
        EXPECT_EQ(storedState(), before);
      }
    }
  }
  // The invitee's own acceptance still works: only it was refused for everyone else.
  ok(as(invitee, "POST", "/shares/" + inviteeShare + "/accept"));
  // History follows the same scopes: the active member sees the shared task's versions and may
  // restore one; the revoked member neither.
  const Json items =
      ok(as(active, "GET", "/history?entity=task&entity_id=t-shared", nullptr))["items"];
  // Fatal, since the code below reads `items.back()`.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(ok(as(revoked, "GET", "/history?entity=task&entity_id=t-shared"))["items"],
            Json::array());
  const std::string item = items.back()["id"];
  const std::string before = storedState();
  // The revoked member and the stranger are refused with the same answer as an unknown history
  // item.
  failure(as(revoked, "POST", "/history/" + item + "/restore"), 404, "history_not_found");
  failure(as(stranger, "POST", "/history/" + item + "/restore"), 404, "history_not_found");
  EXPECT_EQ(storedState(), before);
  clock_.advance(std::chrono::minutes(1));
  // The restored content is the default one, not the "改" written by the edit actions.
  EXPECT_EQ(ok(as(active, "POST", "/history/" + item + "/restore"))["record"]["content"], "内容");
  // The member's restore keeps the task in the workspace's scope rather than moving it to the
  // member's.
  EXPECT_EQ(scopeOf("task", "t-shared"), "ws:" + ws);
}

TEST_P(WorkspacesApi, AMemberWhoJoinsReceivesEverythingTheWorkspaceAlreadyHeld) {
  const std::string ws = createWorkspace(owner_, "工作", "#0d9488")["id"];
  const Json member = signUp("member@example.com", "abcd1234");
  // "mine" has no workspace, so it stays the owner's alone and never reaches the member.
  push(owner_,
       {{"tasks", Json::array({record("t1", owner_, ws, 1000), record("t2", owner_, ws, 1000),
                               record("mine", owner_, "", 1000)})},
        {"anniversaries", Json::array({record("a1", owner_, ws, 1000)})}});
  // The member has synchronised since: its cursor is later than every record of the workspace.
  const std::int64_t cursor = pull(member, 0)["server_time"];
  EXPECT_EQ(pull(member, 0)["tasks"], Json::array());
  ok(invite(owner_, ws, "member@example.com"));
  // A pending invitation reveals nothing.
  EXPECT_EQ(pull(member, cursor)["tasks"], Json::array());  // pending: nothing yet
  const std::string share = invitationFor(member, ws);
  ok(as(member, "POST", "/shares/" + share + "/accept"));
  EXPECT_EQ(shares(member)["joined"][0]["status"], "active");

  // After accepting, a pull from the old cursor delivers the workspace's earlier records, tasks
  // and anniversaries alike.
  const Json joined = pull(member, cursor);
  EXPECT_EQ(ids(joined["tasks"]), (std::set<std::string>{"t1", "t2"}));
  EXPECT_EQ(ids(joined["anniversaries"]), std::set<std::string>{"a1"});
  const std::int64_t next = joined["server_time"];
  // The cursor from that pull already covers them, so nothing repeats.
  EXPECT_EQ(pull(member, next)["tasks"], Json::array());
  // Accepting again changes nothing, so the cursor stays good.
  ok(as(member, "POST", "/shares/" + share + "/accept"));
  EXPECT_EQ(pull(member, next)["tasks"], Json::array());
  // From then on only what changed.
  push(owner_, {{"tasks", Json::array({record("t3", owner_, ws, 1000)})}});
  EXPECT_EQ(ids(pull(member, next)["tasks"]), std::set<std::string>{"t3"});
}

TEST_P(WorkspacesApi, DeletingAWorkspaceEndsMembersAccessAndLeavesItsRecordsWithTheOwner) {
  const std::string ws = createWorkspace(owner_, "工作", "#0d9488")["id"];
  const Json member = signUp("member@example.com", "abcd1234");
  // One active member and one pending invitation, both removed when the workspace is deleted, as
  // the zero share count shows.
  join(member, ws);
  ok(invite(owner_, ws, "later@example.com"));
  const Json membersTask = record("t-member", member, ws, 1000);
  push(member, {{"tasks", Json::array({membersTask})}});
  push(owner_, {{"anniversaries", Json::array({record("a1", owner_, ws, 1000)})}});
  // The member's cursor from before the deletion, used again at the end.
  const std::int64_t memberCursor = pull(member, 0)["server_time"];
  EXPECT_EQ(ids(pull(member, 0)["tasks"]), std::set<std::string>{"t-member"});

  ok(as(owner_, "DELETE", "/sub-accounts/" + ws));
  EXPECT_EQ(count("workspace_shares"), 0);
  EXPECT_EQ(shares(member), Json({{"owned", Json::array()}, {"joined", Json::array()}}));
  EXPECT_EQ(shares(owner_), Json({{"owned", Json::array()}, {"joined", Json::array()}}));

  // The member reaches nothing of it any more, not even its own task there.
  EXPECT_EQ(pull(member, 0)["tasks"], Json::array());
  EXPECT_EQ(pull(member, 0)["anniversaries"], Json::array());
  const std::string before = storedState();
  // Editing in place is refused on the workspace; moving the record out is refused on the record,
  // which is no longer the member's to reach.
  Json edit = record("t-member", member, ws, 2000, "改");
  EXPECT_EQ(push(member, {{"tasks", Json::array({edit})}})["rejected"][0]["error_code"],
            "workspace_forbidden");
  Json moved = record("t-member", member, "", 2000, "搬走");
  EXPECT_EQ(push(member, {{"tasks", Json::array({moved})}})["rejected"][0]["error_code"],
            "record_forbidden");
  EXPECT_EQ(push(member, {{"tasks", Json::array({record("t-new", member, ws,
                                                        2000)})}})["rejected"][0]["error_code"],
            "workspace_forbidden");
  EXPECT_EQ(storedState(), before);

  // The owner still pulls and edits everything of it, the member's task included.
  const Json ownerPull = pull(owner_, 0);
  EXPECT_EQ(ids(ownerPull["tasks"]), std::set<std::string>{"t-member"});
  EXPECT_EQ(ids(ownerPull["anniversaries"]), std::set<std::string>{"a1"});
  // The owner's edit is stored as sent, still naming the member as its user_id.
  const Json ownersEdit = record("t-member", member, ws, 3000, "主人改");
  EXPECT_EQ(push(owner_, {{"tasks", Json::array({ownersEdit})}})["tasks"],
            Json::array({ownersEdit}));
  // The owner may still create new records naming the deleted workspace.
  EXPECT_EQ(
      push(owner_, {{"tasks", Json::array({record("t-owner", owner_, ws, 3000)})}})["rejected"],
      Json::array());
  // None of the owner's later changes reach the member, and its history is empty.
  EXPECT_EQ(pull(member, memberCursor)["tasks"], Json::array());
  EXPECT_EQ(ok(as(member, "GET", "/history"))["items"], Json::array());
}

TEST_P(WorkspacesApi, ARecordLeavingAScopeReachesItsOtherReadersAsATombstone) {
  const std::string ws = createWorkspace(owner_, "工作", "#0d9488")["id"];
  const Json member = signUp("member@example.com", "abcd1234");
  join(member, ws);
  Json day = record("a1", owner_, ws, 1000);
  // An extra field, which the tombstone below keeps from the old body.
  day["date"] = "2025-10-01";
  push(owner_, {{"anniversaries", Json::array({day})}});
  const Json membersTask = record("t1", member, ws, 1000);
  push(member, {{"tasks", Json::array({membersTask})}});
  // Both cursors are taken before the moves, so the moves are what the pulls below return.
  const std::int64_t memberCursor = pull(member, 0)["server_time"];
  const std::int64_t ownerCursor = pull(owner_, 0)["server_time"];
  EXPECT_EQ(ids(pull(member, 0)["anniversaries"]), std::set<std::string>{"a1"});

  // The owner moves the countdown day into the main workspace; the member moves its task into
  // its own data.
  Json personalDay = day;
  // An empty sub_account_id moves the record out of the workspace into the owner's own data.
  personalDay["sub_account_id"] = "";
  personalDay["updated_at"] = 5000;
  push(owner_, {{"anniversaries", Json::array({personalDay})}});
  Json personalTask = record("t1", member, "", 6000);
  push(member, {{"tasks", Json::array({personalTask})}});

  // The tombstone is the record as the member last saw it, with deleted_at and updated_at set to
  // the moving push's updated_at (5000).
  Json dayTombstone = day;
  dayTombstone["deleted_at"] = 5000;
  dayTombstone["updated_at"] = 5000;
  Json taskTombstone = membersTask;
  taskTombstone["deleted_at"] = 6000;
  taskTombstone["updated_at"] = 6000;
  const Json memberSees = pull(member, memberCursor);
  EXPECT_EQ(memberSees["anniversaries"], Json::array({dayTombstone}));
  // The member wrote the move of t1, so it gets the record itself, while the owner gets t1's
  // tombstone.
  EXPECT_EQ(memberSees["tasks"], Json::array({personalTask}));
  const Json ownerSees = pull(owner_, ownerCursor);
  EXPECT_EQ(ownerSees["anniversaries"], Json::array({personalDay}));
  EXPECT_EQ(ownerSees["tasks"], Json::array({taskTombstone}));
  // Also for a device starting from nothing, and for nobody else.
  EXPECT_EQ(pull(member, 0)["anniversaries"], Json::array({dayTombstone}));
  const Json stranger = signUp("stranger@example.com", "abcd1234");
  EXPECT_EQ(pull(stranger, 0)["anniversaries"], Json::array());
  EXPECT_EQ(pull(stranger, 0)["tasks"], Json::array());

  // Moved back, the member gets the record itself again, not the old tombstone.
  const std::int64_t again = memberSees["server_time"];
  Json back = personalDay;
  back["sub_account_id"] = ws;
  back["updated_at"] = 7000;
  push(owner_, {{"anniversaries", Json::array({back})}});
  // The record itself replaces the tombstone, both incrementally and from 0.
  EXPECT_EQ(pull(member, again)["anniversaries"], Json::array({back}));
  EXPECT_EQ(pull(member, 0)["anniversaries"], Json::array({back}));
}

TEST_P(WorkspacesApi, PrivateKindsNamingAWorkspaceStayWithTheirWriter) {
  const std::string ws = createWorkspace(owner_, "工作", "#0d9488")["id"];
  const Json member = signUp("member@example.com", "abcd1234");
  const Json other = signUp("other@example.com", "abcd1234");
  const std::string memberShare = join(member, ws);
  join(other, ws);
  const Json stranger = signUp("stranger@example.com", "abcd1234");

  // These array names are plural; the record kinds stored in sync_records are singular
  // ("reminder", "note").
  const char* privateArrays[] = {"reminders", "notes", "class_schedules", "habits",
                                 "focus_sessions"};
  Json arrays = Json::object();
  for (const char* name : privateArrays)
    arrays[name] = Json::array({record(std::string(name) + "-1", member, ws, 1000)});
  // Naming a workspace does not get these kinds refused: all are accepted.
  const Json answer = push(member, arrays);
  EXPECT_EQ(answer["rejected"], Json::array());
  for (const char* name : privateArrays) {
    SCOPED_TRACE(name);
    EXPECT_EQ(answer[name].size(), 1u);
    EXPECT_EQ(ids(pull(member, 0)[name]), std::set<std::string>{std::string(name) + "-1"});
    // Neither the owner nor the other member receives them.
    EXPECT_EQ(pull(owner_, 0)[name], Json::array());
    EXPECT_EQ(pull(other, 0)[name], Json::array());
  }
  // The record is scoped to its writer, not to the workspace.
  EXPECT_EQ(scopeOf("reminder", "reminders-1"), "user:" + idOf(member));
  // A stranger's note naming the workspace is the stranger's own, too.
  EXPECT_EQ(
      push(stranger, {{"notes", Json::array({record("n-s", stranger, ws, 1000)})}})["rejected"],
      Json::array());
  EXPECT_EQ(scopeOf("note", "n-s"), "user:" + idOf(stranger));
  // The member still has only its own note; the stranger's does not reach it.
  EXPECT_EQ(pull(member, 0)["notes"].size(), 1u);

  // After the member leaves, its reminder still synchronises.
  ok(as(member, "POST", "/shares/" + memberShare + "/decline"));
  const Json edit = record("reminders-1", member, ws, 2000, "改");
  EXPECT_EQ(push(member, {{"reminders", Json::array({edit})}})["reminders"], Json::array({edit}));
}

// Runs every test of the fixture on both backends; `backendTestName` names each instance.
INSTANTIATE_TEST_SUITE_P(Backends, WorkspacesApi,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
