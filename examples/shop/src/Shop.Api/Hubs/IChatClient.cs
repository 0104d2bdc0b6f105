namespace Shop.Api.Hubs
{
    public interface IChatClient
    {
        Task ReceiveMessage(string user, string message);

        Task UserJoined(string user);
    }
}
