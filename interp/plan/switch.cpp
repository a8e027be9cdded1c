// interp/plan/switch.cpp — switch plans: the case labels that the general walk has compared, kept in
// a table on the switch keyword, so that a switch on an integer finds its label in the same
// time whatever the number of cases. Relies on the expression plans and the operator table.
#include "base/limits.h"
#include "interp/plan/plan.h"

namespace {

// A label whose value can never change: integer and byte literals, parentheses, ?: and the
// operators that plans compute, which have no side effects.
bool IsConstantLabel(const CodeToken* start, const CodeToken* after) {
    for (const CodeToken* t = start; t != after; t = PeekNext(const_cast<CodeToken*>(t))) {
        if (t == nullptr) return false;
        int32_t c = t->code;
        switch (c) {
        case TokenCode::Value: {
            const Variable* v = t->value.variable;
            if (v->name != nullptr || !IsScalar(v) || (TypeOf(v) != TypeCode::Int && TypeOf(v) != TypeCode::Byte))
                return false;
            break;
        }
        case TokenCode::GroupOpen:
        case TokenCode::GroupClose:
        case TokenCode::Question:
        case TokenCode::ConditionalColon:
        case TokenCode::Not:
        case TokenCode::Complement:
        case TokenCode::UnaryPlus:
        case TokenCode::UnaryMinus:
            break;
        default:
            if (TokenLevel(c) < 3 || TokenLevel(c) > 12 || !(OperatorRow(c).flags & OperandFlag::PlansMayTake))
                return false;
            break;
        }
    }
    return true;
}

inline uint32_t Slot(int32_t value, uint32_t bits) {
    return (static_cast<uint32_t>(value) * 0x9E3779B1u) >> (32 - bits);
}

// False for a value the table holds already: of duplicate labels the first one matches.
bool Insert(SwitchTarget* table, uint32_t bits, const SwitchTarget& entry) {
    uint32_t mask = (1u << bits) - 1;
    for (uint32_t i = Slot(entry.value, bits);; i = (i + 1) & mask) {
        if (table[i].position == nullptr) {
            table[i] = entry;
            return true;
        }
        if (table[i].value == entry.value) return false;
    }
}

// Room for one more label: the table doubles when it would be more than half full.
void MakeRoom(SwitchPlan* plan) {
    if (plan->table != nullptr && static_cast<uint32_t>(plan->used + 1) * 2 <= (1u << plan->bits)) return;
    uint32_t bits = plan->table == nullptr ? 3 : plan->bits + 1;
    auto* table = static_cast<SwitchTarget*>(PlanStorage(sizeof(SwitchTarget) << bits));
    for (uint32_t i = 0; i < (1u << bits); ++i) table[i] = {0, nullptr, nullptr, nullptr};
    if (plan->table != nullptr)
        for (uint32_t i = 0; i < (1u << plan->bits); ++i)
            if (plan->table[i].position != nullptr) Insert(table, bits, plan->table[i]);
    plan->table = table;
    plan->bits = bits;
}

// The labels are learned where the statements between them allow the same completions.
bool SameAllowed(SwitchPlan* plan, int allowed) {
    if (plan->allowed == -1) plan->allowed = allowed;
    if (plan->allowed == allowed) return true;
    plan->unplannable = true;
    return false;
}

}  // namespace

const SwitchPlan* SwitchPlanAt(CodeToken* keyword) {
    if (const auto* kept = KeptPlan<SwitchPlan>(keyword, PlanKind::Switch)) return kept;
    auto* plan = static_cast<SwitchPlan*>(PlanStorage(sizeof(SwitchPlan)));
    *plan = SwitchPlan{};
    plan->header.kind = PlanKind::Switch;
    plan->header.next = PlanList(keyword);
    keyword->link = reinterpret_cast<CodeToken*>(&plan->header);
    plan->allowed = -1;
    // The value as Evaluate takes it: an expression that ends at the "{".
    CodeToken* start = PeekNext(keyword);
    int32_t c = CodeOf(start);
    if (!HoldsPlans(c) && c != TokenCode::GroupOpen) return plan;
    const NumberPlan* value = KeptNumberPlan(start, nullptr, 0);
    if (value->count == 0 || CodeOf(value->after) != TokenCode::BlockOpen) return plan;
    plan->value = value;
    plan->close = value->after->link;
    return plan;
}

SwitchPlan* LearningSwitchPlan(CodeToken* keyword, const char* pendingLabel) {
    if constexpr (!ShortcutsEnabled) return nullptr;
    if (pendingLabel != nullptr) return nullptr;
    auto* plan = const_cast<SwitchPlan*>(SwitchPlanAt(keyword));
    if (plan->value == nullptr || plan->unplannable || plan->complete) return nullptr;
    return plan;
}

void LearnCaseLabel(SwitchPlan* plan, int32_t label, CodeToken* start, CodeToken* after, const Variable* v,
                    int allowed) {
    if (!SameAllowed(plan, allowed) || label != plan->learned) return;
    if (!IsConstantLabel(start, after) || !IsScalar(v) ||
        (TypeOf(v) != TypeCode::Int && TypeOf(v) != TypeCode::Byte)) {
        plan->unplannable = true;
        return;
    }
    MakeRoom(plan);
    if (Insert(plan->table, plan->bits, {GetInt(v), after, LastVisitedToken, nullptr})) ++plan->used;
    ++plan->learned;
}

void LearnSwitchEnd(SwitchPlan* plan, int32_t labels, CodeToken* defaultPosition, int allowed) {
    if (!SameAllowed(plan, allowed) || labels != plan->learned) return;
    plan->complete = true;
    plan->defaultPosition = defaultPosition;
    plan->end = {0, plan->close, LastVisitedToken, nullptr};
}

const SwitchTarget* FindCaseLabel(const SwitchPlan* plan, int32_t value, int allowed, bool* matched) {
    if (plan->unplannable || plan->allowed != allowed) return nullptr;
    if (plan->table != nullptr) {
        uint32_t mask = (1u << plan->bits) - 1;
        for (uint32_t i = Slot(value, plan->bits); plan->table[i].position != nullptr; i = (i + 1) & mask) {
            if (plan->table[i].value == value) {
                *matched = true;
                return &plan->table[i];
            }
        }
    }
    if (!plan->complete) return nullptr;
    *matched = false;
    return &plan->end;
}
