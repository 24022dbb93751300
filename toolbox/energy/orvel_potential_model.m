function [nodePot, edgePot] = orvel_potential_model (nodeEnergy, edgeTables, edgeTable, edgeWeight, temperature)
  % ORVEL_POTENTIAL_MODEL  The dense probability model of a compact energy model.
  %   [NODEPOT, EDGEPOT] = ORVEL_POTENTIAL_MODEL (NODEENERGY, EDGETABLES,
  %       EDGETABLE, EDGEWEIGHT, T)
  %   NODEPOT = exp (-NODEENERGY / T) and EDGEPOT(:, :, e) = exp (-EDGEWEIGHT(e) *
  %   EDGETABLES(:, :, EDGETABLE(e)) / T), for the max-product decoders
  %   (T defaults to 1). EDGEPOT holds maxState^2 * nEdges doubles: a large
  %   model may not fit, and large energies over T underflow to 0.
  %
  %   Example: back and forth between the two models
  %     [nodePot, edgePot] = orvel_potential_model ([0 1; 2 0], 1 - eye (2), ...
  %         int32 (1), 0.5)
  %
  %   See also orvel_energy_model, Orvel_MaxMarg_Loopy.
  if (nargin < 5)
    temperature = 1;
  end
  orvel_check_classes ('orvel_potential_model', 'nodeEnergy', nodeEnergy, 'double', ...
                       'edgeTables', edgeTables, 'double', 'edgeTable', edgeTable, 'int32', ...
                       'edgeWeight', edgeWeight, 'double', 'temperature', temperature, 'numeric');
  maxState = size (nodeEnergy, 2);
  nodePot = exp (-nodeEnergy / temperature);
  edges = reshape (edgeTables, maxState * maxState, []);
  edgePot = exp (-bsxfun (@times, edges(:, double (edgeTable(:))), edgeWeight(:)') / temperature);
  edgePot = reshape (edgePot, maxState, maxState, numel (edgeTable));
end
