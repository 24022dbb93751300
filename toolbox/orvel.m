% ORVEL  Pairwise discrete graphical models (Markov and conditional random
% fields): compiled plug-ins and the m-code around them.
%
%   Conventions (every function): arrays are dense and column-major; node,
%   state, edge and parameter numbers are 1-based; integer arrays are int32,
%   real tables double. nodePot is nNodes x maxState, edgePot maxState x
%   maxState x nEdges (first axis the state of the edge's first end),
%   edgeEnds nEdges x 2, V and E the incidence index of Orvel_buildIncidence.
%   Potentials are factors (not logarithms); the energy of a potential p
%   is -log (p).
%
%   Graph and model building (m-code in graph/)
%     Orvel_buildIncidence   - incidence index V, E of an edge list
%     orvel_grid_edges       - edges of a 4- or 8-connected image grid
%     orvel_graph_edges      - edge list of an adjacency matrix
%     orvel_potentials       - potentials exp(-(E - min E)/T) from energies
%     orvel_check_model      - find NaN, negative or zero potentials, wrong
%                              shapes and a stale V, E, with the entry at fault
%     Orvel_scoreLabeling    - log-potential of a labelling
%     orvel_labeling_energy  - energy of a labelling
%     Orvel_reduceObserved   - the model over the unobserved nodes
%
%   Message-passing decoders (m-code in messages/)
%     Orvel_MaxMarg_Loopy        - loopy max-product beliefs
%     Orvel_MaxMarg_TreeWeighted - tree-reweighted max-product beliefs
%     Orvel_Marg_Loopy           - loopy sum-product marginals and Bethe log Z
%     Orvel_Marg_TreeWeighted    - tree-reweighted marginals and upper bound on log Z
%     orvel_labels               - labelling (int32) from beliefs, with ties
%     orvel_decode_observed      - decode with observed nodes: reduce,
%                                  decode, map back
%
%   Energy-domain decoders (m-code in energy/)
%     Orvel_MinSum_TreeWeighted - tree-reweighted min-sum on the compact
%                                 energy model: labelling, energy, bound
%     Orvel_MinSum_Loopy        - loopy min-sum on the compact model
%     orvel_energy_model        - compact energy model of a potential model
%     orvel_potential_model     - potential model of a compact energy model
%     orvel_compact_energy      - energy of a labelling of the compact model
%
%   Conditional random fields (m-code in conditional/)
%     Orvel_Cond_featurePots         - log-linear potentials of an instance
%     Orvel_Cond_LossGrad            - add the likelihood gradient
%     Orvel_Cond_FeatureCounts       - add the feature counts of a labelling
%     Orvel_Cond_PseudoLoss          - add the pseudo-likelihood and gradient
%     Orvel_Cond_PseudoObjective     - the pseudo-likelihood objective of a list
%                                      of instances in one call
%     orvel_crf_data                 - a synthetic two-state image training set
%     orvel_crf_objective            - training objective over the instances
%     orvel_crf_likelihood_objective - approximate likelihood objective (loopy
%                                      sum-product marginals, Bethe log Z)
%     orvel_crf_bound_objective      - likelihood objective on the convex
%                                      tree-reweighted bound
%     orvel_crf_ssvm                 - max-margin training (block-coordinate
%                                      Frank-Wolfe)
%     orvel_crf_loss_augmented       - loss-augmented decoding of an instance
%     orvel_crf_parallel_objective   - orvel_crf_objective in worker processes
%     orvel_train_lbfgs              - minimise an objective by limited-memory
%                                      BFGS, a line per iteration
%     orvel_crf_cluster              - servers of a cluster for the objective
%
%   Move-making decoders (m-code in moves/)
%     orvel_alpha_expansion       - decode by expansion moves over minimum cuts
%     orvel_expand_shrink         - decode by expansion-shrink moves
%     Orvel_Move_AlphaExpansion   - the whole expansion loop in one call
%     Orvel_Move_ExpandShrinkLoop - the whole expansion-shrink loop in one call
%     Orvel_Move_Expand           - two-label sub-problem of an expansion move
%     Orvel_Move_ExpandShrink     - the same for an expansion-shrink move
%     Orvel_Move_CutWeights       - fold edge energies into cut weights
%     Orvel_Move_Cut              - minimum cut of a folded move
%
%   Internal: not for calling directly (each has help, for readers of
%   the code)
%   Helpers the m-code families share
%     orvel_check_classes         - the class check every m-code function
%                                   makes first, naming the argument and the fix
%     orvel_edge_count            - the edge list check of the m-code, as the
%                                   plug-ins make it
%   Entry points of worker processes and cluster servers
%     orvel_crf_chunk_objective   - the objective of one chunk of instances
%     orvel_crf_worker_chunk      - a worker process's part of it
%     orvel_crf_server_chunks     - a cluster server's part of it
%   Compiled helpers of the move-making m-code
%     orvel_maxflow               - minimum s-t cut of an explicit graph
%     orvel_energies              - energies -log (p) of a table
%     orvel_bad_potential         - first entry that is not a potential
%
%   Each function has help with an example: help orvel_potentials.
%
%   On the path: addpath of a build's toolbox folder (Octave then adds the
%   family folders), pkg load orvel, or in MATLAB orvel_build, which adds
%   them (addpath (genpath (folder)) in later sessions).

function orvel ()
  help ('orvel');
end
