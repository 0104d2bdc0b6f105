using System.Collections.Generic;
using System.ServiceModel;

namespace Shop.Contracts
{
    [ServiceContract(Namespace = "http://contoso.com/shop/inventory")]
    public interface IInventoryService
    {
        [OperationContract]
        InventoryItem GetItem(string sku);

        [OperationContract]
        IList<InventoryItem> FindLowStock(int threshold);

        [OperationContract(IsOneWay = true)]
        void Reserve(string sku, int quantity);
    }
}
