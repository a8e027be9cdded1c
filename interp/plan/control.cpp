// interp/plan/control.cpp — the plans of conditions ("(condition)" after if and while, with a
// call and a number in it), for loops (test, increment), returns (a number, a chain, a
// structure local that dies with the activation), the head of a function's body and of
// expression statements walked over.
#include "base/messages.h"
#include "base/stackcheck.h"
#include "interp/plan/plan.h"

namespace {

// A condition that is a variable alone is true as "v != 0" is (TruthValue gives the same for
// numbers and arrays): read so, it takes arrays and floats too.
void AsTruth(NumberPlan* plan) {
    if (plan->count != 1 || plan->steps[0].kind == PlanStepKind::Constant || !IsReadStep(plan->steps[0].kind)) return;
    auto* step = const_cast<PlanStep*>(plan->steps);
    step->kind = PlanStepKind::NullTest;
    step->code = TokenCode::NotEqual;
    plan->shape = PlanShape::General;
}

}  // namespace

const ConditionPlan* ConditionPlanAt(CodeToken* keyword) {
    if (PlanHeader* h = FindPlan(keyword, PlanKind::Condition)) return reinterpret_cast<ConditionPlan*>(h);
    auto* plan = NewPlan<ConditionPlan>(keyword, PlanKind::Condition);
    // "(condition)" followed by the statement, as EvaluateCondition takes it directly.
    CodeToken* open = PeekNext(keyword);
    if (CodeOf(open) != TokenCode::GroupOpen) return plan;
    CodeToken* close = open->link;
    if (!ConditionStandsAlone(close)) return plan;
    CodeToken* q = PeekNext(open);
    if (q == close) return plan;
    if (q->code == TokenCode::Call || q->code == TokenCode::ResolvedCall) {
        CodeToken* op = PeekNext(q->link);
        if (op == close) {
            // The call alone: its result's truth.
            plan->call = q;
            plan->close = close;
            plan->next = FollowNext(close, &plan->visited);
            return plan;
        }
        // A call and an integer joined by an operator without side effects or short circuit.
        int32_t level = TokenLevel(CodeOf(op));
        if (level < 5 || level > 12) return plan;
        CodeToken* r = PeekNext(op);
        if (r == close || !BeginsPlans(CodeOf(r))) return plan;
        auto* right = const_cast<NumberPlan*>(KeptNumberPlan(r, close, level));
        if (right->count == 0 || right->after != close) return plan;
        plan->call = q;
        plan->op = op->code;
        plan->right = right;
        plan->close = close;
        plan->next = FollowNext(close, &plan->visited);
        return plan;
    }
    auto* inside = const_cast<NumberPlan*>(KeptNumberPlan(q, close, 0));
    if (inside->count == 0 || inside->after != close) return plan;
    AsTruth(inside);
    plan->inside = inside;
    plan->next = FollowNext(close, &plan->visited);
    return plan;
}

bool CallCondition(ScriptFunction* context, VariableStack* stack, const ConditionPlan* plan, bool* truth,
                   CodeToken** position) {
    // The walk of the inside as EvaluateCondition makes it, up to the call's result.
    CodeToken* call = NextToken(*position);
    if (StackExhausted()) ReportError(67);
    Number a, b, r;
    if (CallForNumber(context, stack, call, &a)) {
        if (plan->right == nullptr ||
            (RunPlan(context, plan->right, &b) && NumberBinary(plan->op, a, b, &r))) {
            *truth = NumberTruth(plan->right == nullptr ? a : r);
            if (plan->visited != nullptr) LastVisitedToken = plan->visited;
            *position = plan->next;
            return true;
        }
        // The walk goes on with the number as its operand.
        PushValue(stack, NewNumberValue(a), Ownership::OwnsTokenAndVariable, false);
    } else if (plan->right == nullptr) {
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->next;
        *truth = TruthValue(EntryVariable(stack->top));
        PopTop(stack);
        return true;
    } else if ((plan->op == TokenCode::Equal || plan->op == TokenCode::NotEqual) &&
               IsPlainArray(EntryVariable(stack->top)) && RunPlan(context, plan->right, &b) && b.type != TypeCode::Float &&
               b.i == 0) {
        // "(f(...) == 0)" of an array: CompareValues finds it equal to the null number when it is null.
        bool isNull = EntryVariable(stack->top)->block->data == nullptr;
        *truth = plan->op == TokenCode::Equal ? isNull : !isNull;
        PopTop(stack);
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->next;
        return true;
    }
    // Anything else: the walk goes on from the call's result as the general one would.
    CodeToken* pos = call->link;
    int hasValue = 0;
    if (!ContinueEvaluation(context, stack, &pos, plan->close, &hasValue) || pos != plan->close) ReportError(39);
    *position = NextToken(plan->close);
    if (!hasValue) ReportError(37);
    *truth = TruthValue(EntryVariable(stack->top));
    PopTop(stack);
    return true;
}

const ForPlan* ForPlanAt(CodeToken* keyword, CodeToken* test, CodeToken* close) {
    if (PlanHeader* h = FindPlan(keyword, PlanKind::For)) return reinterpret_cast<ForPlan*>(h);
    auto* plan = NewPlan<ForPlan>(keyword, PlanKind::For);
    // The test as the loop computes it: a whole integer expression ending at its ";".
    if (BeginsPlans(CodeOf(test))) {
        auto* t = const_cast<NumberPlan*>(KeptNumberPlan(test, nullptr, 0));
        if (t->count > 0 && CodeOf(t->after) == TokenCode::Semicolon) {
            AsTruth(t);
            plan->test = t;
        }
    }
    if (plan->test != nullptr) {
        plan->incrementStart = FollowNext(plan->test->after, &plan->incrementVisited);
        CodeToken* increment = plan->incrementStart;
        plan->incrementEmpty = increment == close;
        if (increment != close && HoldsPlans(CodeOf(increment))) plan->increment = AssignmentPlanAt(increment);
        if (increment != close && plan->increment == nullptr) plan->increment = PrefixStepPlan(increment);
    }
    return plan;
}

namespace {

// The leaf form of a return's plan, or null when a step reads a local, or a parameter but
// through a Parameter step.
const LeafPlan* LeafPlanOf(const NumberPlan* plan, const CodeToken* visited) {
    for (int32_t k = 0; k < plan->count; ++k) {
        const PlanStep& s = plan->steps[k];
        if (s.kind == PlanStepKind::Local) return nullptr;
        if ((s.kind == PlanStepKind::Access || s.kind == PlanStepKind::NullTest) && s.token->code != TokenCode::Value)
            return nullptr;
    }
    // Where no step goes on at another, a parameter read as a binary step's right operand becomes
    // that step's literal operand (as a literal there is built).
    bool jumps = false;
    for (int32_t k = 0; k < plan->count; ++k)
        jumps |= plan->steps[k].kind == PlanStepKind::Branch || plan->steps[k].kind == PlanStepKind::Jump;
    auto* leaf = static_cast<LeafPlan*>(PlanStorage(sizeof(LeafPlan)));
    *leaf = LeafPlan{};
    leaf->steps = static_cast<PlanStep*>(PlanStorage(sizeof(PlanStep) * plan->count));
    int32_t count = 0;
    for (int32_t k = 0; k < plan->count; ++k) {
        PlanStep& s = leaf->steps[count];
        s = plan->steps[k];
        if (s.kind != PlanStepKind::Parameter) {
            ++count;
            continue;
        }
        int32_t parameter = s.code;
        if (parameter > leaf->parameters) leaf->parameters = parameter;
        s.kind = PlanStepKind::Constant;
        const PlanStep* op = k + 1 < plan->count ? &plan->steps[k + 1] : nullptr;
        if (!jumps && k > 0 && op != nullptr && IsBinaryStep(op->kind) && !op->constantRight) {
            s = *op;
            s.constantRight = true;
            ++k;
        }
        leaf->bindings[leaf->bindingCount++] = {static_cast<uint8_t>(count++), static_cast<uint8_t>(parameter)};
    }
    leaf->plan = *plan;
    leaf->plan.steps = leaf->steps;
    leaf->plan.count = static_cast<uint8_t>(count);
    leaf->folded = count > 0 && leaf->steps[0].kind == PlanStepKind::Constant;
    for (int32_t k = 1; k < count; ++k)
        leaf->folded &= IsBinaryStep(leaf->steps[k].kind) && leaf->steps[k].constantRight;
    for (int32_t k = 0; k < leaf->bindingCount; ++k) leaf->operands[leaf->bindings[k].step] = leaf->bindings[k].parameter;
    auto read = [&](int32_t i) { return IsReadStep(leaf->steps[i].kind); };
    leaf->plan.shape = PlanShape::General;
    if (count == 1 && read(0))
        leaf->plan.shape = PlanShape::Read;
    else if (count == 3 && read(0) && read(1) && IsBinaryStep(leaf->steps[2].kind) && !leaf->steps[2].constantRight)
        leaf->plan.shape = PlanShape::ReadOpRead;
    else if (count == 2 && read(0) && leaf->steps[1].constantRight)
        leaf->plan.shape = PlanShape::ReadOpConstant;
    leaf->plan.typed = nullptr;  // run by its steps alone (TryLeafCall)
    leaf->visited = visited;
    return leaf;
}

}  // namespace

const ReturnPlan* ReturnPlanAt(CodeToken* keyword) {
    if (PlanHeader* h = FindPlan(keyword, PlanKind::Return)) return reinterpret_cast<ReturnPlan*>(h);
    auto* plan = NewPlan<ReturnPlan>(keyword, PlanKind::Return);
    plan->local = -1;
    // "return integer-expression;" as WholeIntegerExpression takes it.
    CodeToken* start = PeekNext(keyword);
    int32_t c = CodeOf(start);
    bool call = c == TokenCode::Call || c == TokenCode::ResolvedCall;
    if (!call && !BeginsPlans(c)) return plan;
    const NumberPlan* value = call ? nullptr : KeptNumberPlan(start, nullptr, 0);
    if (value == nullptr || value->count == 0) {
        // "return chain;": the value has calls in it.
        const ChainPlan* chain = BuildChain(start, nullptr, 0);
        if (chain == nullptr) return plan;
        CodeToken* next = ChainNext(chain, &plan->visited);
        if (!EndsExpression(CodeOf(next))) return plan;
        plan->chain = chain;
        plan->position = next;
        if (CodeOf(next) == TokenCode::Semicolon) plan->position = FollowNext(next, &plan->visited);
        return plan;
    }
    if (CodeOf(value->after) == TokenCode::Comma) return plan;
    plan->value = value;
    // "return local;": a structure in it is handed over whole when the activation ends anyway.
    if (c == TokenCode::LocalSlot && start->value.number >= 0 && value->last == start) plan->local = start->value.number;
    // The last token the general walk visits: past the expression, or its last token when
    // nothing follows it.
    plan->visited = value->visited != nullptr ? value->visited : value->last;
    plan->position = value->next;
    if (CodeOf(value->next) == TokenCode::Semicolon) plan->position = FollowNext(value->next, &plan->visited);
    plan->leaf = LeafPlanOf(value, plan->visited);
    return plan;
}

const BodyPlan* BodyPlanAt(CodeToken* start) {
    if constexpr (!ShortcutsEnabled) return nullptr;
    constexpr int32_t MaxGuards = 8;
    GuardPlan guards[MaxGuards];
    int32_t count = 0;
    CodeToken* p = start;
    while (p != nullptr && p->code == TokenCode::If && count < MaxGuards) {
        // The walk of "if (condition)": the condition's plan, then the then-statement.
        const ConditionPlan* condition = ConditionPlanAt(p);
        CodeToken* keyword = condition->next;
        if (condition->inside == nullptr || CodeOf(keyword) != TokenCode::Return) break;
        CodeToken* x = PeekNext(keyword);
        int32_t c = CodeOf(x);
        if ((c != TokenCode::Value && c != TokenCode::LocalSlot) || CodeOf(PeekNext(x)) != TokenCode::Semicolon) break;
        const ReturnPlan* taken = ReturnPlanAt(keyword);
        if (taken->value == nullptr) break;
        // An untaken "return x;" walked over as TryPlannedReturn walks it: x, ";", what follows.
        const CodeToken* visited = condition->visited;
        CodeToken* next = FollowNext(FollowNext(FollowNext(keyword, &visited), &visited), &visited);
        if (next == nullptr || next->code == TokenCode::Else) break;
        guards[count++] = {p, condition->inside, taken, next, visited};
        p = next;
    }
    const ReturnPlan* returns = CodeOf(p) == TokenCode::Return ? ReturnPlanAt(p) : nullptr;
    if (returns != nullptr && returns->value == nullptr) returns = nullptr;
    if (count == 0 && returns == nullptr) return nullptr;
    auto* plan = static_cast<BodyPlan*>(PlanStorage(sizeof(BodyPlan) + sizeof(GuardPlan) * count));
    auto* kept = reinterpret_cast<GuardPlan*>(plan + 1);
    for (int32_t k = 0; k < count; ++k) kept[k] = guards[k];
    *plan = {count, kept, p, returns};
    return plan;
}

void KeepSkipPlan(CodeToken* t, CodeToken* position, const CodeToken* visited) {
    auto* plan = NewPlan<SkipPlan>(t, PlanKind::Skip);
    plan->position = position;
    plan->visited = visited;
}
