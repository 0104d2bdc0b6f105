using System.Collections.Generic;
using System.ServiceModel;
using Shop.Contracts;

namespace Shop.Legacy
{
    public class InventoryClient : ClientBase<IInventoryService>, IInventoryService
    {
        public InventoryClient()
            : base("InventoryEndpoint")
        {
        }

        public InventoryItem GetItem(string sku) => Channel.GetItem(sku);

        public IList<InventoryItem> FindLowStock(int threshold) => Channel.FindLowStock(threshold);

        public void Reserve(string sku, int quantity) => Channel.Reserve(sku, quantity);
    }
}
