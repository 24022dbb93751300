function [y, delta, decoder] = orvel_crf_loss_augmented (params, data, i, decoder, maxIter)
  % ORVEL_CRF_LOSS_AUGMENTED  The most violating labelling of one instance under the Hamming loss.
  %   [Y, DELTA, DECODER] = ORVEL_CRF_LOSS_AUGMENTED (PARAMS, DATA, I, DECODER, MAXITER)
  %   decodes argmax over labellings y of  Hamming (DATA.Y(I, :), y) + log
  %   potential of y  under the potentials PARAMS makes for instance I
  %   (Orvel_Cond_featurePots): the lowest energy of the model whose node
  %   energies are -log (potential) - 1 for every state but the true one.
  %   DATA as for orvel_crf_likelihood_objective.
  %
  %   DECODER   'expansion': the compiled expansion loop on the compact model
  %             (orvel_alpha_expansion), for Potts-like edges (every edge's
  %             log-potentials equal on the diagonal and equal off it, the
  %             diagonal not below the rest) and nodes of equal state
  %             counts; exact on two states.
  %             'treeweighted': the energy-domain tree-reweighted decoder
  %             (Orvel_MinSum_TreeWeighted, MAXITER iterations), any edges;
  %             exact on trees.
  %             'auto' (default): 'expansion' where it applies, else
  %             'treeweighted'.
  %   MAXITER   iterations of the tree-reweighted decoder (default 50).
  %
  %   Y         int32 nNodes x 1, the labelling found; DELTA its Hamming loss
  %             (the number of nodes whose state differs from DATA.Y(I, :));
  %             DECODER the decoder used.
  %
  %   Example:
  %     data = orvel_crf_data (2, 8, 0.7, 1);
  %     [y, delta] = orvel_crf_loss_augmented ([0; 1; 0.5; 0.5], data, 1)
  %
  %   See also orvel_crf_ssvm, orvel_alpha_expansion, Orvel_MinSum_TreeWeighted.
  if (nargin < 3)
    error ('Orvel:crf_loss_augmented:tooFewArguments', ...
           'orvel_crf_loss_augmented: needs PARAMS, DATA and I (see help orvel_crf_loss_augmented)');
  end
  orvel_check_classes ('orvel_crf_loss_augmented', 'params', params, 'double', ...
                       'data', data, 'struct:nodeFeatures,edgeFeatures,nodeMap,edgeMap,nStates,edgeEnds,V,E,Y', ...
                       'i', i, 'numeric');
  if (nargin < 4 || isempty (decoder))
    decoder = 'auto';
  end
  if (nargin < 5 || isempty (maxIter))
    maxIter = 50;
  end
  if (~ischar (decoder) || ~any (strcmp (decoder, {'auto', 'expansion', 'treeweighted'})))
    error ('Orvel:crf_loss_augmented:badDecoder', ...
           'orvel_crf_loss_augmented: DECODER must be ''auto'', ''expansion'' or ''treeweighted''');
  end
  [nodePot, edgePot] = Orvel_Cond_featurePots (params, data.nodeFeatures, data.edgeFeatures, ...
                                               data.nodeMap, data.edgeMap, data.nStates, ...
                                               data.edgeEnds, int32 (i));
  [nNodes, maxState] = size (nodePot);
  nStates = double (data.nStates(:));
  truth = double (data.Y(i, :))';
  nodeEnergy = -log (nodePot) - 1;
  own = sub2ind ([nNodes, maxState], (1:nNodes)', truth);
  nodeEnergy(own) = nodeEnergy(own) + 1;
  nodeEnergy(bsxfun (@gt, 1:maxState, nStates)) = Inf;
  edgeEnds = data.edgeEnds;
  nEdges = size (edgeEnds, 1);
  logEdge = log (reshape (edgePot, maxState * maxState, nEdges));
  [potts, weight] = potts_weights (logEdge, maxState, nStates, edgeEnds);
  canExpand = potts && all (weight >= 0) && all (nStates == maxState);
  if (strcmp (decoder, 'auto'))
    if (canExpand)
      decoder = 'expansion';
    else
      decoder = 'treeweighted';
    end
  end
  if (strcmp (decoder, 'expansion'))
    if (~canExpand)
      error ('Orvel:crf_loss_augmented:notPotts', ['orvel_crf_loss_augmented: instance %d has edges that are ', ...
             'not Potts-like with a weight >= 0 (or nodes of fewer states); use ''treeweighted'''], i);
    end
    model = struct ('nodeEnergy', nodeEnergy, 'edgeTables', 1 - eye (maxState), ...
                    'edgeTable', ones (nEdges, 1, 'int32'), 'edgeWeight', weight, ...
                    'edgeEnds', edgeEnds);
    y = orvel_alpha_expansion (model, [], struct ('maxSweeps', 100));
  else
    if (potts && all (weight >= 0))
      tables = 1 - eye (maxState);
      table = ones (nEdges, 1, 'int32');
    else
      tables = -reshape (logEdge, maxState, maxState, nEdges);
      tables(~isfinite (tables)) = 0;   % entries beyond the ends' states, never read
      table = int32 (1:nEdges)';
      weight = ones (nEdges, 1);
    end
    y = Orvel_MinSum_TreeWeighted (nodeEnergy, tables, table, weight, edgeEnds, data.nStates, ...
                                   data.V, data.E, int32 (maxIter));
  end
  y = int32 (y(:));
  delta = sum (double (y) ~= truth);
end

% Whether every edge's log-potentials over its ends' states are equal on the
% diagonal and equal off it, and the weight (diagonal minus off-diagonal) of
% each: its energy is then a constant plus weight * [s1 ~= s2].
function [potts, weight] = potts_weights (logEdge, maxState, nStates, edgeEnds)
  nEdges = size (logEdge, 2);
  weight = zeros (nEdges, 1);
  identity = eye (maxState);
  onDiagonal = logical (identity(:));
  if (all (nStates == maxState))
    % Every edge uses its whole table: all edges at once.
    diagonal = logEdge(onDiagonal, :);
    rest = logEdge(~onDiagonal, :);
    potts = all (isfinite (logEdge(:))) && all (all (bsxfun (@eq, diagonal, diagonal(1, :)))) ...
            && all (all (bsxfun (@eq, rest, rest(1, :))));
    if (potts && maxState > 1)
      weight = (diagonal(1, :) - rest(1, :))';
    end
    return;
  end
  potts = true;
  for e = 1:nEdges
    used = false (maxState, maxState);
    used(1:nStates(edgeEnds(e, 1)), 1:nStates(edgeEnds(e, 2))) = true;
    v = logEdge(:, e);
    diagonal = v(used(:) & onDiagonal);
    rest = v(used(:) & ~onDiagonal);
    if (isempty (diagonal) || any (diagonal ~= diagonal(1)) || ...
        (~isempty (rest) && any (rest ~= rest(1))) || ~all (isfinite (v(used(:)))))
      potts = false;
      return;
    end
    if (~isempty (rest))
      weight(e) = diagonal(1) - rest(1);
    end
  end
end
