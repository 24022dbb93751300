% ORVEL_COND_FEATURECOUNTS  Add the feature counts (joint feature map) of one labelling.
%   COUNTS = Orvel_Cond_FeatureCounts (COUNTS, I, Y, EDGEENDS, NSTATES, NODEMAP,
%                                      EDGEMAP, NODEFEATURES, EDGEFEATURES)
%   Orvel_Cond_FeatureCounts (COUNTS, ...same arguments...)   % adds in place
%
%   For every node n and node feature f whose map entry p = NODEMAP(n, Y(n), f)
%   is > 0, adds NODEFEATURES(I, f, n) to COUNTS(p); then for every edge e and
%   edge feature f with p = EDGEMAP(Y(a), Y(b), e, f) > 0 (a, b the edge's
%   ends), adds EDGEFEATURES(I, f, e). The result phi(Y) is the joint feature
%   map of the log-linear model: PARAMS' * phi(Y) is the log-potential of
%   labelling Y under the potentials Orvel_Cond_featurePots makes for
%   instance I. Max-margin training (orvel_crf_ssvm) forms its steps from
%   it. The additions run nodes then edges, features ascending: the order in
%   which Orvel_Cond_LossGrad adds its terms, so phi(Y) is exactly what
%   LossGrad subtracts for the labels Y (from zero beliefs it returns
%   -phi(Y), to the bit).
%
%   COUNTS        double, nParams entries: the accumulator, only added to.
%   I             int32 scalar: the instance, 1..nInstances.
%   Y             int32 vector of nNodes labels, Y(n) in 1..NSTATES(n).
%   EDGEENDS, NSTATES, NODEMAP, EDGEMAP, NODEFEATURES, EDGEFEATURES: as for
%                 Orvel_Cond_featurePots; map entries at most numel (COUNTS).
%
%   Two call forms, as for Orvel_Cond_LossGrad: COUNTS = ... returns an
%   updated copy; without an output the call adds into the argument's own
%   data (every variable sharing it changes too; a diagonal matrix, range or
%   permutation matrix is passed as a temporary copy, so use the functional
%   form there).
%
%   Errors (nothing is written):
%     Orvel:Cond_FeatureCounts:notInt32 with the fixed message
%     "i, y, edgeEnds, nStates, nodeMap, edgeMap must be int32"
%                                                      an integer argument is not int32
%     Orvel:Cond_FeatureCounts:tooFewArguments         fewer than nine arguments
%     Orvel:Cond_FeatureCounts:tooManyOutputs          more than one output
%     Orvel:Cond_FeatureCounts:dimensionTooLarge       a dimension above 2^31-1
%     Orvel:Cond_FeatureCounts:edgeEndsTransposed      warning: EDGEENDS 2 x n, n > 2, read as 2 edges
%     Orvel:Cond_FeatureCounts:notRealDouble           a double argument not real full double
%     Orvel:Cond_FeatureCounts:notVector               Y not a vector
%     Orvel:Cond_FeatureCounts:emptyArgument           I empty
%     Orvel:Cond_FeatureCounts:instanceOutOfRange      I outside 1..nInstances
%     Orvel:Cond_FeatureCounts:stateCountOutOfRange    an NSTATES entry below 1
%     Orvel:Cond_FeatureCounts:nodeOutOfRange          an end node outside 1..nNodes
%     Orvel:Cond_FeatureCounts:instanceCountMismatch   feature arrays of other row counts
%     Orvel:Cond_FeatureCounts:labelOutOfRange         a label outside 1..NSTATES(n)
%     Orvel:Cond_FeatureCounts:parameterOutOfRange     a map entry above numel (COUNTS)
%     Orvel:Cond_FeatureCounts:tooFewElements          an array smaller than its shape
%
%   Example:
%     % two nodes of two states joined by one edge; parameter 1 the bias of
%     % state 2, parameter 2 the agreement of the edge
%     nodeFeatures = ones (1, 1, 2);  edgeFeatures = ones (1, 1, 1);
%     nodeMap = zeros (2, 2, 1, 'int32');  nodeMap(:, 2, 1) = 1;
%     edgeMap = zeros (2, 2, 1, 1, 'int32');  edgeMap(1, 1) = 2;  edgeMap(2, 2) = 2;
%     phi = Orvel_Cond_FeatureCounts (zeros (2, 1), int32 (1), int32 ([2 2]), int32 ([1 2]), ...
%                                     int32 ([2; 2]), nodeMap, edgeMap, nodeFeatures, edgeFeatures)
%     % phi = [2; 1]: both nodes in state 2, the edge's ends agree
%
%   See also Orvel_Cond_LossGrad, Orvel_Cond_featurePots, orvel_crf_ssvm.

function varargout = Orvel_Cond_FeatureCounts (varargin)
  error ('Orvel:notBuilt', 'Orvel_Cond_FeatureCounts is not built: run orvel_build or the CMake build');
end
