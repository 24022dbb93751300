function [y, nodeBel, sweeps, converged] = orvel_decode_observed (nodePot, edgePot, edgeEnds, nStates, clamped, maxIter, edgeWeights)
  % ORVEL_DECODE_OBSERVED  Decode a model with some nodes observed.
  %   Y = orvel_decode_observed (NODEPOT, EDGEPOT, EDGEENDS, NSTATES, CLAMPED)
  %   [Y, NODEBEL, SWEEPS, CONVERGED] = orvel_decode_observed (..., CLAMPED, MAXITER, EDGEWEIGHTS)
  %
  %   Reduces the model to its free nodes (Orvel_reduceObserved), decodes
  %   the reduced model by loopy max-product (Orvel_MaxMarg_Loopy) or, when
  %   EDGEWEIGHTS is given, by tree-reweighted max-product
  %   (Orvel_MaxMarg_TreeWeighted), and maps the states back.
  %
  %   NODEPOT, EDGEPOT, EDGEENDS, NSTATES  the model, as for Orvel_MaxMarg_Loopy.
  %   CLAMPED      nNodes entries: 0 for a free node, otherwise the state
  %                1..NSTATES(n) in which node n is observed.
  %   MAXITER      the largest number of sweeps (default 100).
  %   EDGEWEIGHTS  nEdges entries, one per edge of the full model (the
  %                weights of the edges that remain are passed on).
  %
  %   Y        int32, nNodes x 1: CLAMPED(n) for an observed node, the
  %            decoded state (orvel_labels) for a free one.
  %   NODEBEL  double, nNodes x maxState: the reduced model's beliefs for
  %            the free nodes; 1 at the observed state of an observed node.
  %   SWEEPS, CONVERGED  the decoder's sweep count and whether its stop rule
  %            held (false: MAXITER ended it while the messages still changed).
  %
  %   Free nodes whose beliefs hold NaN warn Orvel:decode_observed:nanBelief,
  %   naming the first of them: their states mean nothing, and
  %   orvel_check_model finds what in the model makes them so.
  %
  %   Example: a chain of three nodes with the middle one observed in state 2
  %     edgeEnds = int32 ([1 2; 2 3]);
  %     nodePot = [0.6 0.4; 0.9 0.1; 0.6 0.4];
  %     edgePot = repmat ([3 1; 1 3], [1 1 2]);
  %     y = orvel_decode_observed (nodePot, edgePot, edgeEnds, int32 ([2 2 2]), [0 2 0])
  %     % y = [2; 2; 2]: both neighbours follow the observed node
  %
  %   See also Orvel_reduceObserved, orvel_labels, Orvel_MaxMarg_Loopy.
  if (nargin < 5)
    error ('Orvel:decode_observed:tooFewArguments', ...
           'orvel_decode_observed: needs NODEPOT, EDGEPOT, EDGEENDS, NSTATES and CLAMPED');
  end
  if (nargin < 6 || isempty (maxIter))
    maxIter = 100;
  end
  if (nargin < 7)
    edgeWeights = [];
  end
  orvel_check_classes ('orvel_decode_observed', 'nodePot', nodePot, 'double', ...
                       'edgePot', edgePot, 'double', 'edgeEnds', edgeEnds, 'numeric', ...
                       'nStates', nStates, 'numeric', 'clamped', clamped, 'numeric', ...
                       'maxIter', maxIter, 'numeric', 'edgeWeights', edgeWeights, 'double?');
  [nNodes, maxState] = size (nodePot);
  nStates = int32 (nStates(:));
  clamped = require_clamped (clamped, nNodes, nStates);
  edgeEnds = int32 (edgeEnds);
  [V, E] = Orvel_buildIncidence (edgeEnds, int32 (nNodes));
  [rNodePot, newNodeNum, rNStates, rEdgePot, rEdgeEnds, newEdgeNum] = ...
      Orvel_reduceObserved (nodePot, edgePot, nStates, edgeEnds, V, E, clamped);
  nFree = size (rNodePot, 1);
  [rV, rE] = Orvel_buildIncidence (rEdgeEnds, int32 (nFree));
  if (isempty (edgeWeights))
    [rBel, sweeps, converged] = Orvel_MaxMarg_Loopy (rNodePot, rEdgePot, rEdgeEnds, rNStates, rV, rE, ...
                                                     int32 (maxIter));
  else
    if (numel (edgeWeights) ~= size (edgeEnds, 1))
      error ('Orvel:decode_observed:weightCount', ...
             'orvel_decode_observed: EDGEWEIGHTS has %d entries; EDGEENDS has %d edges', ...
             numel (edgeWeights), size (edgeEnds, 1));
    end
    kept = newEdgeNum > 0;
    rWeights = zeros (size (rEdgeEnds, 1), 1);
    rWeights(newEdgeNum(kept)) = edgeWeights(kept);
    [rBel, sweeps, converged] = Orvel_MaxMarg_TreeWeighted (rNodePot, rEdgePot, rEdgeEnds, rNStates, ...
                                                            rV, rE, int32 (maxIter), rWeights);
  end
  free = newNodeNum > 0;
  y = clamped;
  warn_nan (rBel, free, newNodeNum);
  quiet = warning ('off', 'Orvel:labels:nanBelief');
  rY = orvel_labels (rBel);
  warning (quiet);
  y(free) = rY(newNodeNum(free));
  if (nargout > 1)
    nodeBel = zeros (nNodes, maxState);
    nodeBel(free, :) = rBel(newNodeNum(free), :);
    observed = find (~free);
    nodeBel(observed + nNodes * (double (clamped(observed)) - 1)) = 1;
  end
end

function clamped = require_clamped (clamped, nNodes, nStates)
  if (numel (nStates) ~= nNodes)
    error ('Orvel:decode_observed:stateCountCount', ...
           'orvel_decode_observed: NSTATES has %d entries; the model has %d nodes', numel (nStates), nNodes);
  end
  if (numel (clamped) ~= nNodes)
    error ('Orvel:decode_observed:clampedCount', ...
           'orvel_decode_observed: CLAMPED has %d entries; the model has %d nodes', numel (clamped), nNodes);
  end
  bad = find (clamped(:) ~= fix (clamped(:)) | clamped(:) < 0 | clamped(:) > double (nStates), 1);
  if (~isempty (bad))
    error ('Orvel:decode_observed:stateOutOfRange', ...
           'orvel_decode_observed: CLAMPED(%d) is %g; it must be 0 (free) or a state in 1..%d', ...
           bad, clamped(bad), nStates(bad));
  end
  clamped = int32 (clamped(:));
end

% NaN beliefs, named by the nodes of the full model.
function warn_nan (rBel, free, newNodeNum)
  node = zeros (size (rBel, 1), 1);
  node(newNodeNum(free)) = find (free);
  bad = node(any (isnan (rBel), 2));
  if (isempty (bad))
    return;
  end
  shown = sprintf ('%d, ', bad(1:min (5, end)));
  if (numel (bad) > 5)
    shown = sprintf ('%s... (%d nodes in all)', shown, numel (bad));
  else
    shown = shown(1:end-2);
  end
  warning ('Orvel:decode_observed:nanBelief', ...
           ['orvel_decode_observed: the beliefs of nodes %s are NaN, so their states mean ', ...
            'nothing. The model most likely has a NaN or all-zero potential, or energies ', ...
            'where potentials belong: orvel_check_model (nodePot, edgePot, edgeEnds) finds which'], ...
           shown);
end
