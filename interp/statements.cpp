// interp/statements.cpp — statements and control flow, run straight from the code tokens.
// Each walker reports how it ended through a completion code; goto re-runs the body searching.
#include <cstdlib>
#include <iterator>

#include "base/text.h"
#include "base/messages.h"
#include "base/safepoint.h"
#include "base/stackcheck.h"
#include "interp/plan/sequence.h"

using namespace Completion;

namespace {

// True when ExecuteStatements would run the statement at t as an expression statement.
inline bool IsExpressionStatement(const CodeToken* t) {
    switch (CodeOf(t)) {
    case 0:
    case TokenCode::BlockOpen:
    case TokenCode::BlockClose:
    case TokenCode::Label:
    case TokenCode::Break:
    case TokenCode::Continue:
    case TokenCode::Goto:
    case TokenCode::Return:
    case TokenCode::If:
    case TokenCode::Switch:
    case TokenCode::While:
    case TokenCode::Do:
    case TokenCode::For:
        return false;
    default:
        return true;
    }
}

// The general walk of an expression statement; returns the position after it.
CodeToken* EvaluateExpressionStatement(ScriptFunction* context, CodeToken* position, VariableStack* stack,
                                       bool execute, const char** pendingLabel) {
    int hasValue = 0;
    if (!Evaluate(context, stack, &position, nullptr, &hasValue, execute && *pendingLabel == nullptr, true, true))
        ReportError(66, static_cast<unsigned>(CodeOf(position)));
    if (hasValue) PopTop(stack);
    return position;
}

// Stands in for EvaluateExpressionStatement, the general walk of an expression statement:
// "target op= number;", "x++;" and "x--;" done by their plan, "variable op= chain;" by its
// chain (see AssignmentStatement); a statement walked over that was
// walked before (its end kept by a skip plan); a call as the whole statement, called directly;
// "x++;" and "x--;" walked over without placeholders. *position is then past the statement.
// False, with nothing visited or changed, otherwise.
[[gnu::always_inline]] inline bool TryShortcutStatement(ScriptFunction* context, CodeToken** position, VariableStack* stack, bool execute,
                          const char** pendingLabel) {
    if constexpr (!ShortcutsEnabled) return false;
    bool live = execute && *pendingLabel == nullptr;
    CodeToken* t = *position;
    if (live && stack->count == 0 && AssignmentStatement(context, stack, position)) return true;
    if (!execute && *pendingLabel == nullptr && stack->count == 0 && HoldsPlans(t->code)) {
        // Walked over: as the walk went the first time.
        if (const auto* plan = KeptPlan<SkipPlan>(t, PlanKind::Skip)) {
            LastVisitedToken = plan->visited;
            *position = plan->position;
            return true;
        }
        *position = EvaluateExpressionStatement(context, t, stack, false, pendingLabel);
        KeepSkipPlan(t, *position, LastVisitedToken);
        return true;
    }
    if (t->code == TokenCode::ResolvedCall || t->code == TokenCode::Call) {
        // A call as the whole statement: called directly, its result (if any) dropped.
        int32_t a = CodeOf(PeekNext(t->link));
        if (!live || stack->count != 0 || !EndsExpression(a)) return false;
        if (StackExhausted()) ReportError(67);
        if (t->code == TokenCode::Call) ResolveCallToken(t);
        CallDroppingResult(context, stack, t);
        CodeToken* p = NextToken(t->link);
        if (a == TokenCode::Semicolon) p = NextToken(p);
        *position = p;
        return true;
    }
    if (!live && (t->code == TokenCode::LocalSlot || t->code == TokenCode::Value)) {
        // "x++;" and "x--;" walked over (executed, they are integer assignment statements): the
        // statement needs no placeholders to find its end.
        CodeToken* op = PeekNext(t);
        int32_t c = CodeOf(op);
        if (c != TokenCode::Increment && c != TokenCode::Decrement) return false;
        int32_t a = CodeOf(PeekNext(op));
        if (!EndsExpression(a)) return false;
        NextToken(t);
        CodeToken* p = NextToken(op);
        if (a == TokenCode::Semicolon) p = NextToken(p);
        *position = p;
        return true;
    }
    return false;
}

// An expression statement, as ExecuteStatements runs one; returns the position after it.
CodeToken* RunExpressionStatement(ScriptFunction* context, CodeToken* position, VariableStack* stack, bool execute,
                                  const char** pendingLabel) {
    if (TryShortcutStatement(context, &position, stack, execute, pendingLabel)) return position;
    return EvaluateExpressionStatement(context, position, stack, execute, pendingLabel);
}

}  // namespace

int FinishReturn(VariableStack* stack, CodeToken** at, CodeToken* position, bool ok, int hasValue, int allowed,
                 bool live) {
    if (!ok) ReportError(66, static_cast<unsigned>(CodeOf(position)));
    int rc = allowed & Done;
    if (live) {
        rc = Return;
        if (hasValue) {
            StackEntry* e = stack->top;
            if (e->ownership == Ownership::OwnsTokenAndVariable && !e->isLvalue) {
                // A temporary already is a new Variable holding the value: it becomes the
                // result as it is instead of being copied once more.
                SetResult(EntryVariable(e), ResultMode::Temporary);
                e->ownership = Ownership::OwnsToken;
            } else {
                SetResult(EntryVariable(e), ResultMode::Copy);
            }
        }
    }
    if (hasValue) PopTop(stack);
    *at = position;
    return rc;
}

namespace {

[[gnu::always_inline]] inline int ExecuteReturn(ScriptFunction* context, CodeToken** at, VariableStack* stack, int allowed, bool execute,
                  const char** pendingLabel) {
    bool live = execute && *pendingLabel == nullptr;
    int shortcutCode;
    if (TryPlannedReturn(context, at, stack, allowed, live, &shortcutCode)) return shortcutCode;
    CodeToken* position = NextToken(*at);
    int hasValue = 0;
    bool ok = Evaluate(context, stack, &position, nullptr, &hasValue, live, true, true);
    return FinishReturn(stack, at, position, ok, hasValue, allowed, live);
}

// ExecuteReturn out of line, for the walkers that run one statement.
[[gnu::noinline]] int ExecuteReturnStatement(ScriptFunction* context, CodeToken** at, VariableStack* stack, int allowed,
                                             bool execute, const char** pendingLabel) {
    return ExecuteReturn(context, at, stack, allowed, execute, pendingLabel);
}

// One statement of a loop or if: the same as ExecuteStatements in single-statement mode,
// with expression statements run directly.
inline CodeToken* RunOne(ScriptFunction* context, CodeToken* position, VariableStack* stack, int allowed, int* code,
                         bool execute, const char** pendingLabel) {
    if constexpr (!ShortcutsEnabled) return ExecuteStatements(context, position, stack, allowed, code, execute, pendingLabel);
    if (IsExpressionStatement(position)) {
        *code = allowed & Done;
        return RunExpressionStatement(context, position, stack, execute, pendingLabel);
    }
    if (position->code == TokenCode::Return) {
        *code = ExecuteReturnStatement(context, &position, stack, allowed, execute, pendingLabel);
        return position;
    }
    if (position->code == TokenCode::BlockOpen && execute && (allowed & Done)) {
        // A block, as ExecuteStatements runs one when a completed block ends the statement.
        int inner = BlockEnd;
        CodeToken* after;
        if (TryPlannedBlock(context, position, stack, allowed & ~Done, pendingLabel, &inner, &after)) {
            *code = inner == BlockEnd ? Done : inner;
            return after;
        }
        ExecuteStatements(context, NextToken(position), stack, allowed & ~Done, &inner, true, pendingLabel);
        *code = inner == BlockEnd ? Done : inner;
        return NextToken(position->link);
    }
    return ExecuteStatements(context, position, stack, allowed, code, execute, pendingLabel);
}

// Moves past the token and a ";" that follows it.
CodeToken* PastWithSemicolon(CodeToken* t) {
    t = NextToken(t);
    if (CodeOf(t) == TokenCode::Semicolon) t = NextToken(t);
    return t;
}

[[gnu::always_inline]] inline int ExecuteIf(ScriptFunction* context, CodeToken* keyword, CodeToken** position, VariableStack* stack, int allowed, bool execute,
              const char** pendingLabel) {
    bool seeking = *pendingLabel != nullptr;
    bool cond;
    if (!execute || seeking || stack->count != 0 || !TryKeptCondition(context, stack, keyword, &cond, position))
        cond = EvaluateCondition(context, stack, position, nullptr, execute && !seeking);
    int code = 0;
    bool thenRuns = seeking || (execute && cond);
    *position = RunOne(context, *position, stack, allowed | Done, &code, thenRuns, pendingLabel);
    if ((code == Done || code == 0) && CodeOf(*position) == TokenCode::Else) {
        bool foundInThen = seeking && *pendingLabel == nullptr;
        bool elseRuns = *pendingLabel != nullptr || (execute && !cond && !foundInThen);
        *position = RunOne(context, NextToken(*position), stack, allowed | Done, &code, elseRuns, pendingLabel);
    }
    return code & allowed;
}

// The passes of a while loop from its condition, with the loop's seeking flag (a label was
// sought as it began) and execute as given.
int WhileLoop(ScriptFunction* context, CodeToken* keyword, CodeToken* condition, CodeToken** position,
              VariableStack* stack, int allowed, bool execute, bool seeking, const char** pendingLabel) {
    int code;
    for (;;) {
        CheckPendingSignal();  // every turn of a loop is a safe point
        CodeToken* p = condition;
        bool cond;
        if (!execute || seeking || stack->count != 0 || !TryKeptCondition(context, stack, keyword, &cond, &p))
            cond = EvaluateCondition(context, stack, &p, nullptr, execute && !seeking);
        code = 0;
        p = RunOne(context, p, stack, allowed | Done | Continue | Break, &code, seeking || (execute && cond),
                   pendingLabel);
        *position = p;
        if (seeking && *pendingLabel == nullptr) {
            seeking = false;
            cond = true;
        }
        if (code == Break) {
            execute = false;
            code = 0;
        } else if (code == Continue) {
            code = Done;
        }
        if (cond && (code == 0 || code == Done)) continue;
        return code & allowed;
    }
}

int ExecuteWhile(ScriptFunction* context, CodeToken* keyword, CodeToken** position, VariableStack* stack, int allowed, bool execute,
                 const char** pendingLabel) {
    return WhileLoop(context, keyword, *position, position, stack, allowed, execute, *pendingLabel != nullptr,
                     pendingLabel);
}

// True where a loop's body and parts run by their nodes and plans: executing, no label sought,
// an empty stack.
inline bool RunsPlanned(bool execute, const char* const* pendingLabel, const VariableStack* stack) {
    return ShortcutsEnabled && execute && *pendingLabel == nullptr && stack->count == 0;
}

int ExecuteDo(ScriptFunction* context, CodeToken* keyword, CodeToken** position, VariableStack* stack, int allowed, bool execute,
              const char** pendingLabel) {
    CodeToken* body = *position;
    CodeToken* condition = nullptr;
    CodeToken* whileToken = nullptr;
    StatementNode** holder = nullptr;
    const ConditionPlan* conditionPlan = nullptr;  // the while's, once known (executing)
    bool first = true, broken = false;
    int code;
    for (;;) {
        CheckPendingSignal();
        code = 0;
        CodeToken* p;
        if (RunsPlanned(execute, pendingLabel, stack)) {
            if (holder == nullptr) holder = LoopBodyHolder(keyword);
            code = RunLoopBody(context, holder, body, stack, (allowed | Continue | Break) & ~Done, pendingLabel, &p);
            if (code == 0) code = Done;
        } else {
            p = ExecuteStatements(context, body, stack, allowed | Done | Continue | Break, &code, execute, pendingLabel);
        }
        if (first && (code == Continue || code == Break)) {
            int skipped = 0;
            p = ExecuteStatements(context, body, stack, allowed | Done | Continue | Break, &skipped, false,
                                  pendingLabel);
        }
        if (code == Continue) code = Done;
        if (code == Break) {
            code = Done;
            broken = true;
        }
        if (code != Done) {
            *position = p;
            return code & allowed;
        }
        if (first) {
            if (CodeOf(p) != TokenCode::While) ReportError(60);
            whileToken = p;
            condition = NextToken(p);
            first = false;
            if (ShortcutsEnabled && execute) conditionPlan = ConditionPlanAt(whileToken);
        }
        CodeToken* c = condition;
        bool cond;
        bool live = execute && !broken && *pendingLabel == nullptr;
        if (!live || stack->count != 0 || !TryConditionPlan(context, stack, conditionPlan, &cond, &c))
            cond = EvaluateCondition(context, stack, &c, nullptr, live);
        if (cond) continue;
        if (CodeOf(c) == TokenCode::Semicolon) c = NextToken(c);
        *position = c;
        return code & allowed;
    }
}

// The check walk of "(initialization; test; increment)" from its "(": each part walked once as
// executing walks it, computing nothing (messages 61 and 37).
void WalkForHead(ScriptFunction* context, CodeToken* open, VariableStack* stack, int allowed,
                 const char** pendingLabel) {
    int code = 0;
    CodeToken* t = ExecuteStatements(context, NextToken(open), stack, allowed | Done, &code, false, pendingLabel);
    if (CodeOf(PrevToken(t)) != TokenCode::Semicolon) ReportError(61);
    if (CodeOf(t) != TokenCode::Semicolon) EvaluateCondition(context, stack, &t, nullptr, false);
    if (CodeOf(t) != TokenCode::Semicolon) ReportError(61);
    CodeToken* increment = NextToken(t);
    if (increment != open->link)
        RunOne(context, increment, stack, Return | Goto | BlockEnd | Done, &code, false, pendingLabel);
}

// Where TryPlannedPasses leaves a for loop.
enum class PassesOutcome : uint8_t {
    FromTest,  // the general pass goes on from the test
    Ended,     // the loop ended normally (its test false, or a break)
    Left,      // the body ended the loop with *code, the walk at *after
};

// Stands in for the general passes of a for loop (executing, nothing pending) while its test
// is computed by its plan: the body run by its node, the increment by its plan (or walked),
// LastVisitedToken kept as the general pass leaves it.
[[gnu::always_inline]] inline PassesOutcome TryPlannedPasses(ScriptFunction* context, const ForPlan* plan,
                                                             CodeToken* body, VariableStack* stack, int allowed,
                                                             const char** pendingLabel, CodeToken** t, int* code,
                                                             CodeToken** after) {
    if constexpr (!ShortcutsEnabled) return PassesOutcome::FromTest;
    if (plan == nullptr || plan->test == nullptr || *pendingLabel != nullptr || stack->count != 0)
        return PassesOutcome::FromTest;
    int bodyAllowed = (allowed | Continue | Break) & ~Done;
    // The commonest bodies, an assignment to a numeric target and ";", are run here once their
    // node has been made (it stands for the body from then on), and so is such an increment; they
    // leave no label to seek and nothing on the stack. Every other statement, and any of those
    // whose plan declines, goes the way of the general pass.
    const StatementNode* node = nullptr;
    const AssignmentPlan* bodyPlan = nullptr;
    StatementNode* other = nullptr;
    bool learned = false;
    for (;;) {
        CheckPendingSignal();
        bool truth;
        if (!RunTruth(context, plan->test, &truth)) return PassesOutcome::FromTest;
        if (!truth) {
            *t = PastPlan(plan->test);
            return PassesOutcome::Ended;
        }
        LastVisitedToken = plan->incrementVisited;  // the walk steps past the test to the increment
        {
            if (bodyPlan != nullptr) {
                if (!RunAssignment(context, bodyPlan, after)) goto generalBody;
            } else if (node != nullptr) {
                if (node->visited != nullptr) LastVisitedToken = node->visited;
            } else {
                goto generalBody;
            }
            CodeToken* past;
            if (plan->incrementEmpty || (plan->increment != nullptr && RunAssignment(context, plan->increment, &past)))
                continue;
            goto generalIncrement;
        }
    generalBody: {
        // A body of another kind whose node is known (an if, most often) goes to it at once.
        int bodyCode = other != nullptr ? RunNode(context, other, stack, bodyAllowed, pendingLabel, after)
                                        : RunLoopBody(context, &plan->bodyNode, body, stack, bodyAllowed, pendingLabel, after);
        if (bodyCode == Break) return PassesOutcome::Ended;
        if (bodyCode != 0 && bodyCode != Continue) {
            *code = bodyCode;
            return PassesOutcome::Left;
        }
        if (!learned) {
            learned = true;
            if (StatementNode* n = plan->bodyNode; n != nullptr && n->token == body) {
                if (n->kind == NodeKind::Assignment) bodyPlan = static_cast<const AssignmentPlan*>(n->plan);
                if (n->kind == NodeKind::Empty) node = n;
                if (n->kind == NodeKind::If || n->kind == NodeKind::While || n->kind == NodeKind::Keyword) other = n;
            }
        }
        if (*pendingLabel == nullptr && stack->count == 0) [[likely]] {
            CodeToken* past;
            if (plan->incrementEmpty || (plan->increment != nullptr && RunAssignment(context, plan->increment, &past)))
                continue;
        } else if (plan->incrementEmpty) {
            goto checks;
        }
    }
    generalIncrement: {
        CodeToken* past;
        if (*pendingLabel != nullptr || plan->increment == nullptr ||
            !RunStatementPlan(context, stack, plan->increment, &past)) {
            int incrementCode = 0;
            RunOne(context, plan->incrementStart, stack, Return | Goto | BlockEnd | Done, &incrementCode, true,
                   pendingLabel);
        }
    }
    checks:
        if (*pendingLabel != nullptr) {
            *code = Done;
            return PassesOutcome::Left;
        }
        if (stack->count != 0) return PassesOutcome::FromTest;
    }
}

int ExecuteFor(ScriptFunction* context, CodeToken* keyword, CodeToken** position, VariableStack* stack, int allowed, bool execute,
               const char** pendingLabel) {
    CodeToken* open = *position;
    if (CodeOf(open) != TokenCode::GroupOpen) ReportError(61);
    CodeToken* close = open->link;
    CodeToken* body = NextToken(close);
    int code = 0;
    if (!execute) {
        if (CheckingWalk) WalkForHead(context, open, stack, allowed, pendingLabel);
        // Walked over, the body accepts what it accepts when it runs.
        *position = ExecuteStatements(context, body, stack, allowed | Done | Continue | Break, &code, false,
                                      pendingLabel);
        return Done & allowed;
    }
    // The plans of the loop, kept on its keyword from its first run (made once the test is found).
    const ForPlan* plan = ShortcutsEnabled ? KeptPlan<ForPlan>(keyword, PlanKind::For) : nullptr;
    CodeToken* p;
    if (plan != nullptr && RunsPlanned(execute, pendingLabel, stack)) {
        code = RunSimpleNode(context, &plan->initNode, NextToken(open), stack, allowed & ~Done, pendingLabel, &p);
        if (code == 0) code = Done;
    } else {
        p = ExecuteStatements(context, NextToken(open), stack, allowed | Done, &code, true, pendingLabel);
    }
    if (code == Done) {
        if (CodeOf(PrevToken(p)) != TokenCode::Semicolon) ReportError(61);
        CodeToken* test = p;
        code = 0;
        if (ShortcutsEnabled && plan == nullptr) plan = ForPlanAt(keyword, test, close);
        CodeToken* t = test;
        bool cond = false;
        CodeToken* after = nullptr;
        PassesOutcome passes = TryPlannedPasses(context, plan, body, stack, allowed | Done | Continue | Break,
                                                pendingLabel, &t, &code, &after);
        if (passes == PassesOutcome::Left) {
            *position = after;
            return code & allowed;
        }
        if (passes == PassesOutcome::Ended) code = 0;
        while (passes != PassesOutcome::Ended) {
            bool plain = RunsPlanned(true, pendingLabel, stack) && plan != nullptr;
            CheckPendingSignal();
            t = test;
            if (plain && plan->test != nullptr && RunTruth(context, plan->test, &cond)) {
                t = PastPlan(plan->test);
            } else if (CodeOf(t) == TokenCode::Semicolon) {
                cond = true;
            } else {
                cond = EvaluateCondition(context, stack, &t, nullptr, *pendingLabel == nullptr);
                if (*pendingLabel != nullptr) cond = true;
            }
            if (!cond) break;
            if (CodeOf(t) != TokenCode::Semicolon) ReportError(61);
            CodeToken* increment = NextToken(t);
            int bodyCode = 0;
            if (plain) {
                bodyCode = RunLoopBody(context, &plan->bodyNode, body, stack, (allowed | Continue | Break) & ~Done,
                                       pendingLabel, &after);
                if (bodyCode == 0) bodyCode = Done;
            } else {
                after = RunOne(context, body, stack, allowed | Done | Continue | Break, &bodyCode, true, pendingLabel);
            }
            if (bodyCode == Break) {
                code = 0;
                break;
            }
            if (bodyCode == Continue || bodyCode == Done) {
                CodeToken* past;
                if (increment != close &&
                    !(RunsPlanned(true, pendingLabel, stack) && plan != nullptr && plan->increment != nullptr &&
                      RunStatementPlan(context, stack, plan->increment, &past))) {
                    int incrementCode = 0;
                    RunOne(context, increment, stack, Return | Goto | BlockEnd | Done, &incrementCode, true,
                           pendingLabel);
                }
                if (*pendingLabel != nullptr) {
                    *position = after;
                    return Done & allowed;
                }
                continue;
            }
            *position = after;
            return bodyCode & allowed;
        }
    }
    code &= allowed;
    if (code == 0) code = Done;
    if (code != Return && code != Goto && *pendingLabel == nullptr) {
        int skipped = 0;
        if (plan != nullptr && stack->count == 0)
            WalkOverKept(context, &plan->bodyNode, body, stack, allowed | Done | Continue | Break, pendingLabel, &p);
        else
            p = ExecuteStatements(context, body, stack, allowed | Done | Continue | Break, &skipped, false,
                                  pendingLabel);
    }
    *position = p;
    return code & allowed;
}

// The walk of a switch's braces from p (after the "{" or wherever the walk stands), matched or not
// yet, with the default met so far; value is the switch value (compared while nothing has
// matched). Returns the completion code. The case labels it compares are taught to plan, when
// there is one (see TryPlannedSwitch). With a holder (where the node of the next statement to
// run is kept), the statements of a matched case run by their nodes while nothing is pending.
int WalkSwitchBody(ScriptFunction* context, VariableStack* stack, CodeToken* p, CodeToken* close, bool matched,
                   CodeToken* defaultPosition, const Variable* value, int allowed, const char** pendingLabel,
                   SwitchPlan* plan, StatementNode** holder) {
    int32_t label = 0;  // the number of the next case label in the body
    for (;;) {
        int32_t c = CodeOf(p);
        if (c == TokenCode::Default) {
            defaultPosition = p;
            p = NextToken(p);
        } else if (c == TokenCode::Case) {
            p = NextToken(p);
            CodeToken* start = p;
            VariableStack caseStack;
            InitStack(&caseStack);
            bool compare = !matched && *pendingLabel == nullptr;
            int caseValue = 0;
            if (!Evaluate(context, &caseStack, &p, nullptr, &caseValue, compare, false, true) || !caseValue)
                ReportError(64);
            if (compare) {
                Variable* v = EntryVariable(caseStack.top);
                IsDefined(v, true);
                matched = CompareValues(value, v) == 0;
                if (plan != nullptr) LearnCaseLabel(plan, label, start, p, v, allowed);
            }
            ++label;
            ClearStack(&caseStack, false);
        } else if (p == close || p == nullptr) {
            if (!matched && plan != nullptr && p == close) LearnSwitchEnd(plan, label, defaultPosition, allowed);
            if (!matched && defaultPosition != nullptr) {
                matched = true;
                p = NextToken(defaultPosition);
                continue;
            }
            return Done;
        } else if (holder != nullptr && matched && RunsPlanned(true, pendingLabel, stack)) {
            // A statement of the matched case, by its node (the next one's kept on it).
            CodeToken* t = p;
            int statementCode = RunKeptNode(context, holder, t, stack, (allowed | Break) & ~Done, pendingLabel, &p);
            holder = *holder != nullptr && (*holder)->token == t ? &(*holder)->following : nullptr;
            if (statementCode == Break) return Done;
            if (statementCode != 0) return statementCode;
        } else {
            bool seeking = *pendingLabel != nullptr;
            int statementCode = 0;
            p = ExecuteStatements(context, p, stack, allowed | Done | Break, &statementCode, matched || seeking,
                                  pendingLabel);
            if (seeking && *pendingLabel == nullptr) matched = true;
            if (statementCode == Break) return Done;
            if (statementCode != Done) return statementCode;
        }
    }
}

// Stands in for ExecuteSwitch's walk of the switch value and of the case labels before the one
// that matches (WalkSwitchBody with nothing matched yet), executing with no label sought: an
// integer value computed by its plan, looked up among the labels that earlier walks compared
// (kept on the keyword, in a table: the same time for any number of cases), and the walk goes
// on from where it would have matched, or from the closing "}" when every label is known and
// none matches. False, with nothing visited or changed, when the value is no integer, a label
// is no constant or the walk has not yet compared the labels that matter.
inline bool TryPlannedSwitch(ScriptFunction* context, CodeToken* keyword, CodeToken** position, VariableStack* stack,
                             int allowed, bool execute, const char** pendingLabel, int* code) {
    if constexpr (!ShortcutsEnabled) return false;
    if (!execute || *pendingLabel != nullptr) return false;
    const SwitchPlan* plan = SwitchPlanAt(keyword);
    Number number;
    if (plan->value == nullptr || !RunPlan(context, plan->value, &number) || number.type == TypeCode::Float) return false;
    int32_t value = number.i;
    bool matched;
    const SwitchTarget* target = FindCaseLabel(plan, value, allowed, &matched);
    if (target == nullptr) return false;
    CodeToken* close = plan->close;
    LastVisitedToken = target->visited;
    // A label that matches: the walk goes on after it, matched. None: the walk stands at the "}"
    // with nothing matched and the last default it met.
    if (matched)
        *code = WalkSwitchBody(context, stack, target->position, close, true, nullptr, nullptr, allowed, pendingLabel,
                               nullptr, &target->node);
    else
        *code = WalkSwitchBody(context, stack, close, close, false, plan->defaultPosition, nullptr, allowed,
                               pendingLabel, nullptr, &target->node);
    *position = NextToken(close);
    *code &= allowed;
    return true;
}

int ExecuteSwitch(ScriptFunction* context, CodeToken* keyword, CodeToken** position, VariableStack* stack, int allowed, bool execute,
                  const char** pendingLabel) {
    int code;
    if (TryPlannedSwitch(context, keyword, position, stack, allowed, execute, pendingLabel, &code)) return code;
    VariableStack valueStack;
    InitStack(&valueStack);
    CodeToken* p = *position;
    int hasValue = 0;
    if (!Evaluate(context, &valueStack, &p, nullptr, &hasValue, execute && *pendingLabel == nullptr, false, true) ||
        !hasValue)
        ReportError(62);
    if (CodeOf(p) != TokenCode::BlockOpen) ReportError(63);
    CodeToken* close = p->link;
    if (!execute) {
        if (CheckingWalk) CheckSwitchBody(context, NextToken(p), close, stack, allowed, pendingLabel);
        ClearStack(&valueStack, false);
        *position = NextToken(close);
        return Done & allowed;
    }
    Variable* value = EntryVariable(valueStack.top);
    if (*pendingLabel == nullptr) IsDefined(value, true);
    code = WalkSwitchBody(context, stack, NextToken(p), close, false, nullptr, value, allowed, pendingLabel,
                          LearningSwitchPlan(keyword, *pendingLabel), nullptr);
    ClearStack(&valueStack, false);
    *position = NextToken(close);
    return code & allowed;
}

// keyword: the statement's keyword token; *position: the token after it.
using StatementWalker = int (*)(ScriptFunction* context, CodeToken* keyword, CodeToken** position,
                                VariableStack* stack, int allowed, bool execute, const char** pendingLabel);

// The walkers of the statements that begin with a keyword, by token code from "if" (20) on;
// else, case and default have none (they are no statement of their own).
constexpr StatementWalker KeywordWalkers[] = {
    ExecuteIf,      // 20 if
    nullptr,        // 21 else
    ExecuteSwitch,  // 22 switch
    nullptr,        // 23 case
    nullptr,        // 24 default
    ExecuteWhile,   // 25 while
    ExecuteDo,      // 26 do
    ExecuteFor,     // 27 for
};
static_assert(TokenCode::If == 20 && TokenCode::For == 27 && std::size(KeywordWalkers) == 8,
              "one row per code from if to for");

}  // namespace

CodeToken* ExecuteStatements(ScriptFunction* context, CodeToken* position, VariableStack* stack, int allowed,
                             int* completion, bool execute, const char** pendingLabel) {
    if (StackExhausted()) ReportError(67);
    int rc = 0;
    while (rc == 0) {
        CodeToken* t = position;
        switch (CodeOf(t)) {
        case TokenCode::BlockOpen: {
            int inner = BlockEnd;
            CodeToken* after;
            if (execute && TryPlannedBlock(context, t, stack, allowed & ~Done, pendingLabel, &inner, &after)) {
                rc = inner == BlockEnd ? (allowed & Done) : inner;
                position = after;
                if (rc == 0) continue;
                break;
            }
            if (execute)
                ExecuteStatements(context, NextToken(t), stack, allowed & ~Done, &inner, true, pendingLabel);
            else if (CheckingWalk)
                CheckBlock(context, NextToken(t), stack, allowed & ~Done, pendingLabel);
            rc = inner == BlockEnd ? (allowed & Done) : inner;
            position = NextToken(t->link);
            if (rc == 0) continue;
            break;
        }
        case 0:  // the end of the list counts as the end of the block
        case TokenCode::BlockClose:
            rc = BlockEnd;
            break;
        case TokenCode::Label:
            if (*pendingLabel != nullptr && CompareIgnoringCase(*pendingLabel, t->value.text) == 0) *pendingLabel = nullptr;
            position = NextToken(t);
            break;
        case TokenCode::Break:
        case TokenCode::Continue: {
            int kind = t->code == TokenCode::Break ? Break : Continue;
            if (!(allowed & kind)) ReportError(66, static_cast<unsigned>(t->code));
            position = PastWithSemicolon(t);
            rc = (execute && *pendingLabel == nullptr) ? kind : (allowed & Done);
            break;
        }
        case TokenCode::Goto:
            if (execute && *pendingLabel == nullptr) {
                if (t->value.text == nullptr) ReportError(65);
                *pendingLabel = t->value.text;
                rc = Goto;
            } else {
                position = PastWithSemicolon(t);
                rc = allowed & Done;
            }
            break;
        case TokenCode::Return:
            rc = ExecuteReturn(context, &position, stack, allowed, execute, pendingLabel);
            break;
        case TokenCode::If:
            position = NextToken(t);
            rc = ExecuteIf(context, t, &position, stack, allowed, execute, pendingLabel);
            break;
        case TokenCode::Switch:
        case TokenCode::While:
        case TokenCode::Do:
        case TokenCode::For:
            position = NextToken(t);
            rc = KeywordWalkers[t->code - TokenCode::If](context, t, &position, stack, allowed, execute, pendingLabel);
            break;
        default:
            position = RunExpressionStatement(context, position, stack, execute, pendingLabel);
            rc = allowed & Done;
            break;
        }
    }
    if (completion != nullptr) *completion = rc;
    return position;
}

int RunKeywordStatement(ScriptFunction* context, CodeToken* keyword, VariableStack* stack, int allowed,
                        const char** pendingLabel, CodeToken** position) {
    // As ExecuteStatements runs the statement (executing, allowed with Done).
    if (StackExhausted()) ReportError(67);
    CodeToken* p = NextToken(keyword);
    int code = KeywordWalkers[keyword->code - TokenCode::If](context, keyword, &p, stack, allowed | Done, true,
                                                             pendingLabel);
    *position = p;
    return code == Done ? 0 : code;
}

CodeToken* ExecuteBody(ScriptFunction* context, CodeToken* start, VariableStack* stack, int* completion,
                       const char** pendingLabel) {
    // Run by its nodes (interp/plan/sequence.h) unless a label is sought; called last, so that
    // this adds no frame of its own to the interpreter's stack.
    if (ShortcutsEnabled && *pendingLabel == nullptr && start != nullptr && stack->count == 0)
        return RunBodyNodes(context, start, stack, completion, pendingLabel);
    return ExecuteStatements(context, start, stack, Return | Goto | BlockEnd, completion, true, pendingLabel);
}

CodeToken* WalkExpressionStatement(ScriptFunction* context, CodeToken* position, VariableStack* stack,
                                   const char** pendingLabel) {
    return EvaluateExpressionStatement(context, position, stack, true, pendingLabel);
}

int WalkReturnStatement(ScriptFunction* context, CodeToken** at, VariableStack* stack, int allowed) {
    CodeToken* position = NextToken(*at);
    int hasValue = 0;
    bool ok = Evaluate(context, stack, &position, nullptr, &hasValue, true, true, true);
    return FinishReturn(stack, at, position, ok, hasValue, allowed, true);
}

int ContinueWhile(ScriptFunction* context, CodeToken* keyword, CodeToken* condition, CodeToken** position,
                  VariableStack* stack, int allowed, const char** pendingLabel) {
    return WhileLoop(context, keyword, condition, position, stack, allowed, true, false, pendingLabel);
}
