#pragma once
// A directed multigraph with 32-bit node and edge indices.
// Own container rather than a library: the order of outgoing edges (newest first) and the exact
// order of the strongly connected components are part of what reports show, so they are fixed here.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ombrix::graph {

// The all-ones index means "no node" / "no edge".
inline constexpr uint32_t kNoIndex = std::numeric_limits<uint32_t>::max();

template <typename N, typename E>
class DiGraph {
public:
    struct Edge {
        uint32_t source;
        uint32_t target;
        E value;
        uint32_t next_out;  // the next older edge leaving `source`
        uint32_t next_in;   // the next older edge entering `target`
    };

    // Returns the new node's index (counting from 0), or kNoIndex when the graph is full.
    uint32_t add_node(N value) {
        if (nodes_.size() >= kNoIndex) return kNoIndex;
        nodes_.push_back(Node{std::move(value), kNoIndex, kNoIndex});
        return static_cast<uint32_t>(nodes_.size() - 1);
    }

    // Returns the new edge's index (counting from 0), or kNoIndex when the graph is full or an end
    // is not a node. Parallel edges and self-loops are kept.
    uint32_t add_edge(uint32_t source, uint32_t target, E value) {
        if (edges_.size() >= kNoIndex || source >= nodes_.size() || target >= nodes_.size()) return kNoIndex;
        auto index = static_cast<uint32_t>(edges_.size());
        edges_.push_back(Edge{source, target, std::move(value), nodes_[source].first_out, nodes_[target].first_in});
        nodes_[source].first_out = index;
        nodes_[target].first_in = index;
        return index;
    }

    uint32_t node_count() const { return static_cast<uint32_t>(nodes_.size()); }
    uint32_t edge_count() const { return static_cast<uint32_t>(edges_.size()); }
    const N& node(uint32_t index) const { return nodes_[index].value; }
    const Edge& edge(uint32_t index) const { return edges_[index]; }

    // Calls f(edge_index) for each edge leaving `node`, the edge added last first.
    template <typename F>
    void for_each_out_edge(uint32_t node, F&& f) const {
        for (uint32_t e = nodes_[node].first_out; e != kNoIndex; e = edges_[e].next_out) f(e);
    }
    // Calls f(edge_index) for each edge entering `node`, the edge added last first.
    template <typename F>
    void for_each_in_edge(uint32_t node, F&& f) const {
        for (uint32_t e = nodes_[node].first_in; e != kNoIndex; e = edges_[e].next_in) f(e);
    }

    // Strongly connected components (Tarjan's algorithm in Pearce's formulation), in the order in
    // which their roots finish: a component comes after every component it can reach. Within a
    // component the members come in the order they finished, the root (first visited) last.
    // Iterative, so a long chain cannot exhaust the call stack.
    std::vector<std::vector<uint32_t>> strongly_connected_components() const {
        std::vector<std::vector<uint32_t>> components;
        const size_t n = nodes_.size();
        std::vector<uint64_t> mark(n, 0);
        uint64_t visit_counter = 1;
        uint64_t component_counter = std::numeric_limits<uint64_t>::max();
        std::vector<uint32_t> stack;

        struct Frame {
            uint32_t node;
            uint32_t next_edge;  // next outgoing edge to follow
            uint32_t child;      // successor whose visit just ended, or kNoIndex
            bool root;
        };
        std::vector<Frame> frames;

        auto begin_visit = [&](uint32_t v) {
            mark[v] = visit_counter++;
            frames.push_back(Frame{v, nodes_[v].first_out, kNoIndex, true});
        };

        for (uint32_t start = 0; start < n; ++start) {
            if (mark[start] != 0) continue;
            begin_visit(start);
            while (!frames.empty()) {
                Frame& f = frames.back();
                const uint32_t v = f.node;
                if (f.child != kNoIndex) {
                    if (mark[f.child] < mark[v]) {
                        mark[v] = mark[f.child];
                        f.root = false;
                    }
                    f.child = kNoIndex;
                }
                if (f.next_edge != kNoIndex) {
                    const uint32_t w = edges_[f.next_edge].target;
                    f.next_edge = edges_[f.next_edge].next_out;
                    f.child = w;
                    if (mark[w] == 0) begin_visit(w);  // invalidates f; the loop re-reads the top
                    continue;
                }
                // All successors done.
                const bool root = f.root;
                frames.pop_back();
                if (!root) {
                    stack.push_back(v);
                } else {
                    size_t bottom = stack.size();
                    while (bottom > 0 && mark[stack[bottom - 1]] >= mark[v]) {
                        --bottom;
                        mark[stack[bottom]] = component_counter;
                    }
                    mark[v] = component_counter;
                    std::vector<uint32_t> component(stack.begin() + static_cast<std::ptrdiff_t>(bottom), stack.end());
                    component.push_back(v);
                    stack.resize(bottom);
                    visit_counter -= component.size();
                    --component_counter;
                    components.push_back(std::move(component));
                }
            }
        }
        return components;
    }

private:
    struct Node {
        N value;
        uint32_t first_out;
        uint32_t first_in;
    };
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
};

}  // namespace ombrix::graph
