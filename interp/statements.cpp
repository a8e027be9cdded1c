// interp/statements.cpp — statements and control flow, run straight from the code tokens.
// Each walker reports how it ended through a completion code; goto re-runs the body searching.
#include <cstdlib>
#include <iterator>

#include "base/text.h"
#include "base/messages.h"
#include "base/safepoint.h"
#include "base/stackcheck.h"
#include "interp/plan/plan.h"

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

// The end of a return's walk once its expression has been evaluated (ok, hasValue) to
// position: the value, if any, becomes the result when the return runs; the completion code.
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

// return [expression], at the "return" token: sets the result when it runs; the completion
// code (Return, or Done in allowed when walked over).
// Stands in for ExecuteReturn's general walk: "return;" and "return x;" walked over without
// placeholders, "return integer-expression;" executed by its plan (the value becomes the
// result directly), and "return chain;" (calls inside the value) by its chain, which finishes
// the return with the general walk once it has made a call and a value is no number. *at is
// then past the statement, *code its completion. False, with nothing visited or changed,
// otherwise.
[[gnu::always_inline]] inline bool TryPlannedReturn(ScriptFunction* context, CodeToken** at, VariableStack* stack, int allowed, bool live,
                      int* code) {
    if constexpr (!ShortcutsEnabled) return false;
    if (!live) {
        CodeToken* position = PeekNext(*at);
        int32_t c = CodeOf(position);
        if (c == TokenCode::Semicolon) {
            NextToken(*at);
            *at = NextToken(position);
            *code = allowed & Done;
            return true;
        }
        if ((c == TokenCode::Value || c == TokenCode::LocalSlot) && CodeOf(PeekNext(position)) == TokenCode::Semicolon) {
            NextToken(*at);
            *at = NextToken(NextToken(position));
            *code = allowed & Done;
            return true;
        }
        return false;
    }
    if (stack->count != 0) return false;
    const auto* plan = KeptPlan<ReturnPlan>(*at, PlanKind::Return);
    if (plan == nullptr) plan = ReturnPlanAt(*at);
    Number value;
    if (plan->value == nullptr) {
        if (plan->chain == nullptr) return false;
        // "return chain;", the chain's frame being the return's own walk.
        ChainFrame frame = {stack, nullptr, nullptr, nullptr, nullptr, true, true};
        CodeToken* position;
        bool ok;
        int hasValue;
        ChainOutcome outcome;
        if (CodeToken* call = plan->chain->lone) {
            // A call alone, the commonest chain: RunChain's first step.
            outcome = CallForNumber(context, stack, call, &value) ? ChainOutcome::Value : ChainOutcome::Result;
        } else {
            outcome = RunChain(context, frame, plan->chain, &value, &position, &ok, &hasValue);
        }
        switch (outcome) {
        case ChainOutcome::Declined:
            return false;
        case ChainOutcome::Result:
            // "return f(...);": the result (or the placeholder for none) is the return's value.
            LastVisitedToken = plan->visited;
            *code = FinishReturn(stack, at, plan->position, true, 1, allowed, true);
            return true;
        case ChainOutcome::Resumed:
            *code = FinishReturn(stack, at, position, ok, hasValue, allowed, true);
            return true;
        case ChainOutcome::Value:
            break;
        }
    } else if (!RunPlan(context, plan->value, &value)) {
        // "return local;" of a structure: the local dies as the activation ends, so it becomes the
        // result itself instead of a copy of each member (the same where the copy is whole).
        Variable* v = plan->local >= 0 ? context->locals[plan->local] : nullptr;
        if (v == nullptr || v->isElement || v->block->dimensions != 0 || v->block->type != TypeCode::Struct ||
            v->block->refCount != 1 || !AssignCopiesWhole(v->block->inlineElement.members))
            return false;
        context->locals[plan->local] = nullptr;
        SetResult(v, ResultMode::Whole);
        LastVisitedToken = plan->visited;
        *at = plan->position;
        *code = Return;
        return true;
    }
    SetNumberResult(value);
    LastVisitedToken = plan->visited;
    *at = plan->position;
    *code = Return;
    return true;
}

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

int ExecuteWhile(ScriptFunction* context, CodeToken* keyword, CodeToken** position, VariableStack* stack, int allowed, bool execute,
                 const char** pendingLabel) {
    bool seeking = *pendingLabel != nullptr;
    CodeToken* condition = *position;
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

int ExecuteDo(ScriptFunction* context, CodeToken* /*keyword*/, CodeToken** position, VariableStack* stack, int allowed, bool execute,
              const char** pendingLabel) {
    CodeToken* body = *position;
    CodeToken* condition = nullptr;
    bool first = true, broken = false;
    int code;
    for (;;) {
        CheckPendingSignal();
        code = 0;
        CodeToken* p = ExecuteStatements(context, body, stack, allowed | Done | Continue | Break, &code, execute,
                                         pendingLabel);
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
            condition = NextToken(p);
            first = false;
        }
        CodeToken* c = condition;
        bool cond = EvaluateCondition(context, stack, &c, nullptr, execute && !broken && *pendingLabel == nullptr);
        if (cond) continue;
        if (CodeOf(c) == TokenCode::Semicolon) c = NextToken(c);
        *position = c;
        return code & allowed;
    }
}

// The plans of a for loop kept on its keyword (null without shortcuts).
inline const ForPlan* KeptForPlan(CodeToken* keyword, CodeToken* test, CodeToken* close, CodeToken* body) {
    if constexpr (!ShortcutsEnabled) return nullptr;
    const auto* plan = KeptPlan<ForPlan>(keyword, PlanKind::For);
    return plan != nullptr ? plan : ForPlanAt(keyword, test, close, body);
}

// Stands in for EvaluateCondition on a for loop's test (executing, nothing pending): the
// integer test computed by its plan, *t then past it. False when the general walk must do it.
[[gnu::always_inline]] inline bool TryPlannedForTest(ScriptFunction* context, const ForPlan* plan, CodeToken** t, bool* cond) {
    if constexpr (!ShortcutsEnabled) return false;
    Number value;
    if (plan->test == nullptr || !RunPlan(context, plan->test, &value)) return false;
    *t = PastPlan(plan->test);
    *cond = NumberTruth(value);  // as EvaluateCondition computes a numeric condition
    return true;
}

// Stands in for RunOne on a for loop's body or increment (executing, nothing pending) that is
// an integer assignment statement: done by its plan, *after then past it.
[[gnu::always_inline]] inline bool TryPlannedStatement(ScriptFunction* context, VariableStack* stack, const ForPlan* plan,
                                const AssignmentPlan* statement, CodeToken** after) {
    if constexpr (!ShortcutsEnabled) return false;
    return plan != nullptr && statement != nullptr && RunStatementPlan(context, stack, statement, after);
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
    FromTest,   // the general pass goes on from the test
    AfterTest,  // the general pass goes on after the test (*t, *cond)
    Ended,      // the loop ended normally (its test false, or a break)
    Left,       // the body ended the loop with *code, the walk at *after
};

// Stands in for the general passes of a for loop (executing, nothing pending) while its test,
// its body and its increment are done by their plans: the test computed, a body of assignment
// statements done one by one (";" and "{ }" walked over), the increment done, LastVisitedToken
// kept as the general pass leaves it. When a body statement of a block declines, the rest of
// the block and the increment are walked as RunOne and the general pass walk them.
[[gnu::always_inline]] inline PassesOutcome TryPlannedPasses(ScriptFunction* context, const ForPlan* plan,
                                                             VariableStack* stack, int allowed,
                                                             const char** pendingLabel, CodeToken** t, bool* cond,
                                                             int* code, CodeToken** after) {
    if constexpr (!ShortcutsEnabled) return PassesOutcome::FromTest;
    if (plan == nullptr || plan->test == nullptr || (plan->blockCount < 0 && plan->body == nullptr) ||
        *pendingLabel != nullptr || stack->count != 0)
        return PassesOutcome::FromTest;
    for (;;) {
        CheckPendingSignal();
        Number value;
        if (!RunPlan(context, plan->test, &value)) return PassesOutcome::FromTest;
        *t = PastPlan(plan->test);
        *cond = NumberTruth(value);
        if (!*cond) return PassesOutcome::Ended;
        LastVisitedToken = plan->incrementVisited;  // the walk steps to the increment
        if (plan->blockCount < 0) {
            if (!RunStatementPlan(context, stack, plan->body, after)) return PassesOutcome::AfterTest;
        } else {
            int32_t k = 0;
            for (; k < plan->blockCount; ++k)
                if (!RunStatementPlan(context, stack, plan->block[k], after)) break;
            if (k < plan->blockCount) {
                // The rest of the block as RunOne walks a block.
                int inner = BlockEnd;
                ExecuteStatements(context, plan->block[k]->token, stack, (allowed | Continue | Break) & ~Done, &inner, true,
                                  pendingLabel);
                *code = inner == BlockEnd ? Done : inner;
                *after = NextToken(plan->blockOpen->link);
                if (*code == Break) return PassesOutcome::Ended;
                if (*code != Done && *code != Continue) return PassesOutcome::Left;
            } else {
                LastVisitedToken = plan->afterBodyVisited;
                *after = plan->afterBody;
            }
        }
        CodeToken* past;
        if (plan->incrementStart != plan->test->after && plan->incrementStart != nullptr &&
            !(plan->increment != nullptr && RunStatementPlan(context, stack, plan->increment, &past))) {
            int incrementCode = 0;
            RunOne(context, plan->incrementStart, stack, Return | Goto | BlockEnd | Done, &incrementCode, true,
                   pendingLabel);
        }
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
    CodeToken* p = ExecuteStatements(context, NextToken(open), stack, allowed | Done, &code, true, pendingLabel);
    if (code == Done) {
        if (CodeOf(PrevToken(p)) != TokenCode::Semicolon) ReportError(61);
        CodeToken* test = p;
        code = 0;
        const ForPlan* plan = KeptForPlan(keyword, test, close, body);
        CodeToken* t = test;
        bool cond = false;
        CodeToken* after = nullptr;
        PassesOutcome passes = TryPlannedPasses(context, plan, stack, allowed | Done | Continue | Break, pendingLabel,
                                                &t, &cond, &code, &after);
        if (passes == PassesOutcome::Left) {
            *position = after;
            return code & allowed;
        }
        if (passes == PassesOutcome::Ended) code = 0;
        for (bool tested = passes == PassesOutcome::AfterTest; passes != PassesOutcome::Ended; tested = false) {
            bool plain = *pendingLabel == nullptr && stack->count == 0;  // executing, nothing pending
            if (!tested) {
                CheckPendingSignal();
                t = test;
            }
            if (tested) {
            } else if (plain && TryPlannedForTest(context, plan, &t, &cond)) {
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
            if (plain && !tested && TryPlannedStatement(context, stack, plan, plan == nullptr ? nullptr : plan->body, &after))
                bodyCode = Done;
            else
                after = RunOne(context, body, stack, allowed | Done | Continue | Break, &bodyCode, true, pendingLabel);
            if (bodyCode == Break) {
                code = 0;
                break;
            }
            if (bodyCode == Continue || bodyCode == Done) {
                CodeToken* past;
                if (increment != close &&
                    !(*pendingLabel == nullptr && stack->count == 0 &&
                      TryPlannedStatement(context, stack, plan, plan == nullptr ? nullptr : plan->increment, &past))) {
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
        p = ExecuteStatements(context, body, stack, allowed | Done | Continue | Break, &skipped, false, pendingLabel);
    }
    *position = p;
    return code & allowed;
}

// The walk of a switch's braces from p (after the "{" or wherever the walk stands), matched or not
// yet, with the default met so far; value is the switch value (compared while nothing has
// matched). Returns the completion code. The case labels it compares are taught to plan, when
// there is one (see TryPlannedSwitch).
int WalkSwitchBody(ScriptFunction* context, VariableStack* stack, CodeToken* p, CodeToken* close, bool matched,
                   CodeToken* defaultPosition, const Variable* value, int allowed, const char** pendingLabel,
                   SwitchPlan* plan) {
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
                               nullptr);
    else
        *code = WalkSwitchBody(context, stack, close, close, false, plan->defaultPosition, nullptr, allowed,
                               pendingLabel, nullptr);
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
                          LearningSwitchPlan(keyword, *pendingLabel));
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
