// The assistant (token required; both answered on the worker pool, as either may wait on the
// chat service):
//   POST /ai/parse           {text}  → `tasks` (content, date, time, priority, tags),
//                                      `quota_remaining`
//   POST /ai/weekly-summary  {}      → `summary` (light Markdown), `quota_remaining`
// Without a chat service both answer from the core's rules (modules/assistant.h). With one, its
// answer is checked first: a parse must be a complete list of parsed tasks and a summary must
// hold the three sections, or the rules answer instead; nothing the chat service says reaches
// the client unchecked. A chat service that fails (HTTP error, no connection, timeout) gives 502
// and the request's unit of quota back.
//
// The weekly summary reads the account's own records only: tasks of its personal scope and of
// the workspaces it owns, habits and focus records of its personal scope. Workspaces shared with
// it by others stay out, as their tasks are their owner's week.
//
// Needs the accounts module before it.
#include <algorithm>

#include "api/fields.h"
#include "calendar/date_key.h"
#include "input/text.h"
#include "modules/assistant.h"
#include "modules/assistant_chat.h"
#include "modules/assistant_quota.h"
#include "modules/service_module.h"
#include "shell/log.h"
#include "sync/access.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    // The assistant's monthly quota (modules/assistant_quota.h): requests per account and
    // calendar month "YYYY-MM" in the assistant's zone.
    {8,
     "CREATE TABLE ai_usage ("
     "  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
     "  month TEXT NOT NULL,"
     "  used BIGINT NOT NULL,"
     "  PRIMARY KEY (user_id, month)"
     ");"},
};

// The longest sentence the parse takes, as the panel's text area does.
constexpr std::size_t kMaxTextCharacters = 2000;
// The longest summary a chat service may write before the rules' one is used instead.
constexpr std::size_t kMaxSummaryCharacters = 4000;

constexpr const char* kWeekdays[] = {"星期日", "星期一", "星期二", "星期三",
                                     "星期四", "星期五", "星期六"};

std::optional<std::string> checkSettings(const Settings& s) {
  if (!s.aiChatUrl.empty() && s.aiChatModel.empty())
    return "--ai-chat-url needs --ai-chat-model (TESSALY_AI_CHAT_MODEL)";
  return std::nullopt;
}

// A model often wraps its JSON in a Markdown fence or a sentence: the outermost object or list.
std::optional<Json> jsonInside(const std::string& text) {
  const std::size_t open = text.find_first_of("{[");
  const std::size_t close = text.find_last_of("}]");
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  Json parsed = Json::parse(text.substr(open, close - open + 1), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

class Assistant final : public ServiceModule {
 public:
  explicit Assistant(ModuleContext& c)
      : settings_(c.settings()),
        db_(c.database()),
        clock_(c.clock()),
        accounts_(c.accounts()),
        quota_(c.database()) {
    if (!settings_.aiChatUrl.empty()) {
      chat_ = std::make_unique<HttpChatClient>(
          ChatSettings{settings_.aiChatUrl, settings_.aiChatModel, settings_.aiChatKey,
                       static_cast<long>(settings_.aiTimeoutSeconds)});
    }
  }

  void addRoutes(Router& router) override {
    router.addSlow("POST", "/ai/parse", [this](const RouteContext& ctx) {
      const AuthSession session = start(ctx);
      const std::string text = checkedText(ctx);
      return answer(session, ctx, [&] {
        const calendar::CivilDate today = localToday();
        std::vector<assistant::ParsedTask> tasks;
        if (auto fromChat = chatParse(text, today))
          tasks = std::move(*fromChat);
        else
          tasks = assistant::parseTasks(text, today);
        return Json{{"tasks", assistant::parsedTasksJson(tasks)}};
      });
    });
    router.addSlow("POST", "/ai/weekly-summary", [this](const RouteContext& ctx) {
      const AuthSession session = start(ctx);
      if (!ctx.body.is_null() && !ctx.body.is_object())
        throw ServiceError(400, "invalid_body", "请求内容须为 JSON 对象");
      return answer(session, ctx, [&] {
        const calendar::CivilDate today = localToday();
        const assistant::WeekFigures figures = weekOf(session.userId, today);
        std::string summary = assistant::weeklySummary(figures);
        if (auto fromChat = chatSummary(summary)) summary = std::move(*fromChat);
        return Json{{"summary", summary}};
      });
    });
  }

 private:
  AuthSession start(const RouteContext& ctx) {
    AuthSession session = requireSession(accounts_, ctx.request);
    if (!settings_.aiEnabled) throw ServiceError(503, "ai_disabled", "AI 服务未开启，请联系管理员");
    return session;
  }

  static std::string checkedText(const RouteContext& ctx) {
    const BodyFields fields(ctx);
    const std::string raw = fields.text("text");
    const std::string text(input::trimSpaces(raw));
    if (text.empty())
      throw ServiceError(400, "invalid_text", "请输入要解析的内容", {{"field", "text"}});
    if (input::cutToCharacters(text, kMaxTextCharacters) != text)
      throw ServiceError(400, "invalid_text", "内容不能超过 2000 字", {{"field", "text"}});
    return text;
  }

  // Takes a unit of quota, runs `work` and answers its fields with `quota_remaining`; the unit
  // goes back when the chat service fails.
  template <class Work>
  HttpResponse answer(const AuthSession& session, const RouteContext& ctx, Work work) {
    const std::string month = calendar::toMonthKey(localToday());
    const auto left = quota_.take(session.userId, month, settings_.aiMonthlyQuota);
    if (!left)
      throw ServiceError(429, "ai_quota_exhausted",
                         "本月 AI 次数已用完（每月 " + std::to_string(settings_.aiMonthlyQuota) +
                             " 次），下月再来吧");
    Json data;
    try {
      data = work();
    } catch (const ChatError& e) {
      quota_.giveBack(session.userId, month);
      // The error names the address and the failure, never the key.
      logLine(std::string("assistant: ") + e.what());
      logFailedRequest(ctx.request, 502, "ai_upstream_failed", "chat service failed");
      throw ServiceError(502, "ai_upstream_failed", "AI 服务暂时不可用，请稍后再试");
    }
    data["quota_remaining"] = *left;
    HttpResponse r;
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    r.body = Json{{"data", data}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    return r;
  }

  calendar::CivilDate localToday() const {
    const std::int64_t ms = clock_.nowMs() + std::int64_t{settings_.aiUtcOffsetMinutes} * 60'000;
    const std::int64_t day = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
    return calendar::civilFromDays(day);
  }

  std::optional<std::vector<assistant::ParsedTask>> chatParse(const std::string& text,
                                                              const calendar::CivilDate& today) {
    if (!chat_) return std::nullopt;
    const std::string key = calendar::toDateKey(today);
    const std::string system = "你把用户的一句话拆成待办任务。今天是 " + key + "（" +
                               kWeekdays[calendar::dayOfWeek(calendar::daysFromCivil(today))] +
                               "）。只回答一个 JSON 对象，不要其他文字：{\"tasks\": [{\"content\": "
                               "任务内容（不含日期和时间）, "
                               "\"date\": \"YYYY-MM-DD\", \"time\": \"HH:MM\" 或 \"\", "
                               "\"priority\": \"high\"、\"medium\"、"
                               "\"low\" 或 \"\", \"tags\": [标签]}]}。没有写日期的任务用今天。";
    const auto content = chat_->complete(system, text);
    if (!content) return fallback("no message in the chat answer");
    const auto parsed = jsonInside(*content);
    if (!parsed) return fallback("chat answer holds no JSON");
    const Json* list = &*parsed;
    if (parsed->is_object()) {
      const auto it = parsed->find("tasks");
      if (it == parsed->end()) return fallback("chat answer has no tasks");
      list = &*it;
    }
    auto tasks = assistant::readParsedTasks(*list);
    if (!tasks) return fallback("chat answer's tasks are malformed");
    return tasks;
  }

  std::optional<std::string> chatSummary(const std::string& draft) {
    if (!chat_) return std::nullopt;
    const std::string system =
        "你是日程助手。根据用户本周的数据，用简体中文写一份周总结，分三段，标题依次为"
        "“## 本周回顾”“## 亮点与风险”“## 下周建议”，每段用“- ”开头的要点，数字必须与数据一致。"
        "只回答总结本身。";
    const auto content = chat_->complete(system, "本周数据：\n" + draft);
    if (!content) return fallback("no message in the chat answer");
    const std::string text(input::trimSpaces(*content));
    if (!input::isValidUtf8(text) || text.empty() ||
        input::cutToCharacters(text, kMaxSummaryCharacters) != text ||
        text.find("本周回顾") == std::string::npos ||
        text.find("亮点与风险") == std::string::npos || text.find("下周建议") == std::string::npos)
      return fallback("chat summary lacks its sections");
    return text;
  }

  static std::nullopt_t fallback(const char* why) {
    logLine(std::string("assistant: ") + why + "; answered by the rules");
    return std::nullopt;
  }

  assistant::WeekFigures weekOf(const std::string& userId, const calendar::CivilDate& today) {
    Json tasks = Json::array(), habits = Json::array(), focus = Json::array();
    db_.read([&](Connection& c) {
      std::vector<std::string> taskScopes{personalScope(userId)};
      const QueryResult owned =
          c.run("SELECT id FROM workspaces WHERE owner_id = $1 AND deleted_at IS NULL", {userId});
      for (const Row& row : owned.rows) taskScopes.push_back(workspaceScope(row.text(0)));
      const auto readKind = [&](const char* kind, const std::string& scope, Json& into) {
        const QueryResult r =
            c.run("SELECT body FROM sync_records WHERE kind = $1 AND scope = $2", {kind, scope});
        for (const Row& row : r.rows) {
          Json record = Json::parse(row.text(0), nullptr, false);
          if (record.is_object()) into.push_back(std::move(record));
        }
      };
      for (const std::string& scope : taskScopes) readKind("task", scope, tasks);
      readKind("habit", personalScope(userId), habits);
      readKind("focus", personalScope(userId), focus);
    });
    return assistant::weekFigures(tasks, habits, focus, today,
                                  modules::fixedOffsetDayOf(settings_.aiUtcOffsetMinutes));
  }

  const Settings& settings_;
  Database& db_;
  const Clock& clock_;
  AccountService& accounts_;
  AssistantQuota quota_;
  std::unique_ptr<ChatClient> chat_;
};

}  // namespace

ModuleDefinition assistantModule() {
  return {"assistant", kMigrations, &checkSettings,
          [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<Assistant>(c);
          }};
}

}  // namespace tessaly::service
